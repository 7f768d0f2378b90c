// The Tessarine program: serves a Tandy Color Computer's disks, files, serial channels, printer and
// MIDI over serial or TCP, with its main window and menus.

#include <QApplication>
#include <QIcon>
#include <csignal>

#include "Drivers/EngineEnvironment.h"
#include "app/TessarineApp.h"
#include "platform/FreedMemory.h"

int main(int argc, char** argv) {
    platform::mergeFreedBlocksAtOnce();
    // A write to a connection the peer closed is an error of that write, not the end of the program:
    // ignored before anything starts a thread, a socket or a child.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    // The version the About window shows and update checks report.
    QApplication::setApplicationVersion(QStringLiteral(TESSARINE_VERSION));
    // No display name: Qt would append it to every window's title on X11 ("… — Tessarine"), and
    // each window's title is already the whole title. Dialogs without a title take the
    // application name instead.
    QApplication::setDesktopFileName(QStringLiteral("tessarine"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tessarine/app/tessarine.svg")));
    TessarineApp tessarine(application, EngineEnvironment::desktop());
    return tessarine.run();
}
