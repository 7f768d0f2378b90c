// The Tessarine program: serves a Tandy Color Computer's disks, files, serial channels, printer and
// MIDI over serial or TCP, with its main window and menus.

#include <QApplication>
#include <QIcon>

#include "Drivers/TessarinePlatformServices.h"
#include "app/TessarineApp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    // The version the About window shows and update checks report.
    QApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarine"));
    QApplication::setDesktopFileName(QStringLiteral("tessarine"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessarine/app/tessarine.svg")));
    TessarinePlatformServices::install();
    TessarineApp tessarine(application);
    return tessarine.run();
}
