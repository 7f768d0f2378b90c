#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/UserDefaults.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "QtTestApplication.h"

TEST(UserDefaults, FileStoreKeepsValuesAcrossObjects) {
    qtTestApplication();
    QTemporaryDir dir;
    QString path = dir.filePath("config/Tessarine/Tessarine.conf");
    {
        UserDefaults defaults(path);
        defaults.setBool("printerSaveToFolder", true);
        defaults.setString("printerFolderPath", "/srv/print outs");
        defaults.setDouble("uiTextScale", 1.15);
        EXPECT_TRUE(QFile::exists(path));
    }
    UserDefaults again(path);
    EXPECT_EQ(again.boolValue("printerSaveToFolder"), true);
    EXPECT_EQ(again.stringValue("printerFolderPath"), "/srv/print outs");
    EXPECT_EQ(again.doubleValue("uiTextScale"), 1.15);
    EXPECT_FALSE(again.stringValue("printerName"));
    again.remove("printerFolderPath");
    EXPECT_FALSE(UserDefaults(path).stringValue("printerFolderPath"));
}

TEST(UserDefaults, ChangedIsSignalledOnlyForRealChanges) {
    qtTestApplication();
    QTemporaryDir dir;
    for (auto defaults : {std::make_shared<UserDefaults>(dir.filePath("a.conf")), UserDefaults::inMemory()}) {
        QSignalSpy spy(defaults.get(), &UserDefaults::changed);
        defaults->setString("printerName", "Office");
        defaults->setString("printerName", "Office");
        defaults->setBool("printerSendToPrinter", false);
        defaults->setBool("printerSendToPrinter", false);
        defaults->remove("printerName");
        defaults->remove("printerName");
        ASSERT_EQ(spy.count(), 3);
        EXPECT_EQ(spy.at(0).at(0).toString(), "printerName");
        EXPECT_EQ(spy.at(1).at(0).toString(), "printerSendToPrinter");
        EXPECT_EQ(spy.at(2).at(0).toString(), "printerName");
    }
}

TEST(UserDefaults, InMemoryStoreWritesNoFile) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_TRUE(defaults->filePath().isEmpty());
    defaults->setString("appearance", "dark");
    EXPECT_EQ(defaults->stringValue("appearance"), "dark");
}

TEST(UserDefaults, StandardPathFollowsXdgConfigHome) {
    QTemporaryDir dir;
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(UserDefaults::standardPath(), dir.path() + "/Tessarine/Tessarine.conf");
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

TEST(UserDefaults, TheEnvironmentsStoreIsWhatTheEngineReads) {
    qtTestApplication();
    auto defaults = UserDefaults::inMemory();
    EngineEnvironment::Services services;
    services.userDefaults = defaults;
    EngineEnvironment engine(std::move(services));
    EXPECT_EQ(engine.userDefaults(), defaults);
    TessarineHost host(engine.hostEnvironment());
    defaults->setString("printerFormat", "raw");
    defaults->setBool("printerSendToPrinter", true);
    auto settings = host.printerOutputSettings();
    EXPECT_EQ(settings.format, TessarinePrinterOutputSettings::Format::raw);
    EXPECT_TRUE(settings.sendToPrinter);
}
