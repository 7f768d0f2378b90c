// The program as main.cpp builds it, taken one step further for the tests of its endings: once the
// guest has changed drives 0 and 1 of the profile's session, drive 0 is held as the test asks, the
// program writes "holding" on standard output and runs on until it ends.
//   --edit <file>  opens the disk editor on drive 0 and imports the file there (not applied)
//   --hold         takes drive 0's lease as a disk transfer does while it writes the disks it got
//   --quit-without-keeping  asks to quit instead, and answers a refused quit (its recovery copies
//                  could not be written) with "Quit Without Keeping Changes", confirmed; it writes
//                  "refused" on standard output when the refusal shows
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdio>

#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/EngineEnvironment.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Engine/TessarineHost.h"
#include "app/TessarineApp.h"
#include "editor/DiskImageEditorModel.h"
#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h" // completes the coordinator's window pointer

namespace {

std::shared_ptr<VirtualDrive> servedDrive(TessarineApp& app, std::int64_t number) {
    const auto& session = app.workspace().session();
    if (!session || !app.workspace().state()) {
        return nullptr;
    }
    for (const auto& drive : session->tcpDriver().host().virtualDrives.get()) {
        if (drive->driveNumber() == number) {
            return drive;
        }
    }
    return nullptr;
}

bool changedByGuest(const std::shared_ptr<VirtualDrive>& drive) {
    try {
        return drive && drive->recoverySnapshotIfChanged().has_value();
    } catch (const FileError&) {
        return false;
    }
}

// Presses the first button of the alert on show (the one that goes on).
void answerEditorQuestion() {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* alert = qobject_cast<QMessageBox*>(widget);
        if (!alert || !alert->isVisible()) {
            continue;
        }
        for (QAbstractButton* button : alert->buttons()) {
            if (button->property("alertIndex").toInt() == 0) {
                button->click();
                return;
            }
        }
    }
}

// Clicks the button at `index` of the visible alert named `identifier`; false when none shows.
bool answerAlert(const QString& identifier, int index) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* alert = qobject_cast<QMessageBox*>(widget);
        if (!alert || !alert->isVisible() || alert->objectName() != identifier) {
            continue;
        }
        for (QAbstractButton* button : alert->buttons()) {
            if (button->property("alertIndex").toInt() == index) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarine"));
    std::signal(SIGPIPE, SIG_IGN);
    const QStringList arguments = QApplication::arguments();
    const qsizetype edit = arguments.indexOf(QStringLiteral("--edit"));
    const QString imported = edit > 0 && edit + 1 < arguments.size() ? arguments[edit + 1] : QString();
    if (edit > 0 && imported.isEmpty()) {
        std::fprintf(stderr, "--edit needs a file\n");
        return 2;
    }

    TessarineApp tessarine(application, EngineEnvironment::desktop());
    if (!tessarine.start()) {
        return 1;
    }
    const bool quitWithoutKeeping = arguments.contains(QStringLiteral("--quit-without-keeping"));
    enum class Step { waitingForGuest, opening, importing, holding, quitting } step = Step::waitingForGuest;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        DiskImageEditorModel* editor = tessarine.editors().editor();
        switch (step) {
        case Step::waitingForGuest:
            if (!changedByGuest(servedDrive(tessarine, 0)) || !changedByGuest(servedDrive(tessarine, 1))) {
                return;
            }
            if (quitWithoutKeeping) {
                if (tessarine.workspace().busy()) {
                    return; // a quit asked for while the workspace starts is not taken
                }
                tessarine.requestQuit();
                step = Step::quitting;
                return;
            }
            if (imported.isEmpty()) {
                servedDrive(tessarine, 0)->beginEditorLease();
                step = Step::holding;
                break;
            }
            tessarine.companion().edit(0, *tessarine.workspace().liveSession());
            step = Step::opening;
            return;
        case Step::opening:
            if (tessarine.companion().notice()) {
                std::fprintf(stderr, "the editor did not open: %s\n",
                             qPrintable(*tessarine.companion().notice()));
                std::exit(3);
            }
            if (!editor) {
                answerEditorQuestion(); // the editor asks before it takes the drive from the guest
                return;
            }
            if (editor->busy()) {
                return;
            }
            editor->proposeImport({QUrl::fromLocalFile(imported)});
            if (!editor->importing()) {
                std::fprintf(stderr, "the editor did not take the import\n");
                std::exit(3);
            }
            editor->confirmImport(*editor->importing());
            step = Step::importing;
            return;
        case Step::importing:
            if (!editor || editor->busy()) {
                return;
            }
            if (!editor->changed()) {
                std::fprintf(stderr, "the import changed nothing: %s\n",
                             qPrintable(editor->error().value_or(QString())));
                std::exit(3);
            }
            step = Step::holding;
            break;
        case Step::holding:
            return;
        case Step::quitting:
            if (answerAlert(QStringLiteral("quitRefusal"), 1)) {
                std::printf("refused\n");
                std::fflush(stdout);
            }
            answerAlert(QStringLiteral("quitDiscardConfirmation"), 0);
            return;
        }
        poll.stop();
        std::printf("holding\n");
        std::fflush(stdout);
    });
    poll.start();
    return application.exec();
}
