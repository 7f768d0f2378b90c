/*
 * Checks that a single install call connects the process-wide standard services to the desktop.
 * The test points the home and configuration folders at a temporary directory, installs, and then
 * reads each service through its static accessor.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/TessarinePlatformServices.h"
#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/UserDefaults.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"

// The engine gets the desktop's user defaults, the XDG documents folder and the real print command.
TEST(TessarinePlatformServices, ConnectsTheEngineToTheDesktop) {
    int argc = 1;
    char name[] = "platform_services_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    // The paths have to be redirected before the install call, so that the store it sets up lies
    // in the temporary directory.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QDir().mkpath(home.path() + "/config");
    QFile dirs(home.path() + "/config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    dirs.close();

    TessarinePlatformServices::install();

    EXPECT_EQ(TessarinePrinterOutputSettings::defaultFolderPath(),
              (home.path() + "/Papers/Tessarine Printouts").toStdString());
    // Both accessors must give the same object, or the engine would read other settings than the
    // desktop side writes.
    EXPECT_EQ(common::UserDefaultsStore::standard(), UserDefaults::standard());
    EXPECT_EQ(UserDefaults::standard()->filePath(), home.path() + "/config/Tessarine/Tessarine.conf");
    EXPECT_NE(dynamic_cast<TessarineSystemPrinter*>(TessarinePrintSubmitter::standard().get()), nullptr);
    EXPECT_NE(dynamic_cast<QtVirtualSerialTCPNetwork*>(VirtualSerialTCPNetwork::standard().get()), nullptr);
    UserDefaults::standard()->setBool("printerSaveToFolder", true);
    EXPECT_TRUE(TessarinePrinterOutputSettings::current().saveToFolder);
    EXPECT_TRUE(QFile::exists(home.path() + "/config/Tessarine/Tessarine.conf"));

    // These objects belong to the whole process, so they are taken out before the application
    // object and the temporary directory go away.
    TessarinePrintSubmitter::setStandard(nullptr);
    VirtualSerialTCPNetwork::setStandard(nullptr);
    UserDefaults::installStandard(nullptr);
}
