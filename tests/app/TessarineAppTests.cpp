#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "Drivers/DriveJournalFolder.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/UserDefaults.h"
#include "IsolatedProgramEnvironment.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "ViewTestSupport.h"
#include "app/TessarineApp.h"
#include "app/TessarineCommands.h"
#include "app/TessarineMainView.h"
#include "app/TessarineMainWindow.h"
#include "library/ManualPageThumbnails.h"
#include "library/ManualPdfReaderProcess.h"
#include "platform/OffThread.h"
#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Library/Manual/SoftwareManualPDFView.h"
#include "ui/MainWindow/ConnectionSheet.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/TessarinePresentation.h"
#include "ui/Panels/VirtualWindowTextView.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Windows/AboutTexts.h"

namespace {

// Empty home and XDG folders, a test run (throw-away profiles folder, no connections) unless an
// ordinary launch is asked for (the profiles folder in the empty data folder), and user defaults in
// memory.
struct FreshLaunch {
    explicit FreshLaunch(bool testRun = true) {
        isolateThisProcess(folder);
        if (testRun) {
            qputenv("TESSARINE_TEST_RUN", "1");
        }
        const QString companion = folder.filePath(QStringLiteral("companion"));
        QDir().mkpath(companion);
        qputenv("TESSARINE_COMPANION_FOLDER", companion.toUtf8());
    }
    // The program's services with its preferences in memory and nothing reaching the desktop.
    EngineEnvironment::Services services() const {
        EngineEnvironment::Services services;
        services.userDefaults = UserDefaults::inMemory();
        return services;
    }
    QTemporaryDir folder;
};

// The windows as they stand on the screen, each drawn at its place over the ones before it.
std::unique_ptr<QLabel> desktop(const std::vector<QWidget*>& windows) {
    QRect area;
    for (QWidget* window : windows) {
        area = area.united(window->frameGeometry());
    }
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(QColor(90, 96, 110));
    QPainter painter(&image);
    for (QWidget* window : windows) {
        painter.drawImage(window->pos() - area.topLeft(), viewTest::picture(window));
    }
    painter.end();
    auto shown = std::make_unique<QLabel>();
    shown->setPixmap(QPixmap::fromImage(image));
    shown->resize(image.size());
    return shown;
}

int mainWindowCount() {
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        count += qobject_cast<TessarineMainWindow*>(window) != nullptr;
    }
    return count;
}

// The windows a launched program shows: the main window (with the recovery notice), About, Release
// History, Settings, Help and the connection sheet.
std::vector<QWidget*> openEveryWindow(TessarineApp& app) {
    for (const char* item :
         {"About Tessarine for Yarrow Rozo", "Release History…", "Settings…", "Tessarine Help"}) {
        app.commands().action(QString::fromUtf8(item))->trigger();
    }
    app.mainView()->content()->openConnection();
    viewTest::settle();
    std::vector<QWidget*> windows{app.mainWindow()};
    for (const QString& id :
         {windowId::about, windowId::releaseHistory, windowId::settings, windowId::help}) {
        windows.push_back(app.windows().window(id));
    }
    windows.push_back(app.mainView()->content()->connectionSheet());
    // The updates window, where this build can check for updates.
    if (QWidget* updates = app.windows().open(windowId::updatesPrivacy)) {
        viewTest::settle();
        windows.push_back(updates);
    }
    return windows;
}

void closeEveryWindow(TessarineApp& app) {
    app.mainView()->content()->connectionSheet()->close();
    for (const QString& id : {windowId::about, windowId::releaseHistory, windowId::settings, windowId::help,
                              windowId::updatesPrivacy}) {
        if (QWidget* window = app.windows().window(id)) {
            window->close();
        }
    }
}

// Each tab of the Settings window in turn, as the user would bring it forward.
template <typename Check> void forEachSettingsTab(TessarineApp& app, Check check) {
    QWidget* settings = app.windows().window(windowId::settings);
    auto* tabs = settings->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        viewTest::settle();
        check(settings, tabs->tabText(index).toStdString());
    }
    tabs->setCurrentIndex(0);
    viewTest::settle();
}

// Starts the program and waits until its profiles have loaded.
bool startAndLoad(TessarineApp& app) {
    return app.start() &&
           QTest::qWaitFor([&] { return app.workspace().state().has_value() && !app.workspace().busy(); },
                           15000);
}

// The guest of a launched program changes sector 1 of a small image inserted in drive 0.
void changeGuestDisk(TessarineApp& app, const QString& image) {
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(512, '\0'));
    file.close();
    TessarineHost& host = app.workspace().session()->serialDriver().host();
    host.insertVirtualDisk(0, image.toStdString());
    std::array<std::uint8_t, 256> sector{};
    sector.fill(7);
    ASSERT_EQ(host.firstDrive(0)->writeSector(1, sector, false), 0);
}

// A launched program whose guest changed a disk that was then ejected: the recovery notice shows.
void showRecoveryNotice(TessarineApp& app, const QString& image) {
    changeGuestDisk(app, image);
    app.workspace().session()->serialDriver().host().ejectVirtualDisk(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.workspace().recoveryNotice().has_value(); }, 15000));
    viewTest::settle();
}

} // namespace

TEST(TessarineApp, AFreshLaunchShowsOneMainWindowWithTheLoadedSession) {
    FreshLaunch launch;
    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(app.start());
    // The profiles load from the launch on, while the window is still to be built.
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.workspace().busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.mainWindow() && app.mainWindow()->isVisible(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app.workspace().state().has_value() && !app.workspace().busy(); }, 15000));
    viewTest::settle();
    EXPECT_EQ(app.mainWindow()->windowTitle(), "Tessarine for Yarrow Rozo");
    EXPECT_EQ(app.mainWindow()->size(), QSize(1180, 720));
    ASSERT_NE(app.mainView()->content(), nullptr);
    EXPECT_TRUE(app.mainView()->content()->isVisible());
    EXPECT_EQ(app.mainView()
                  ->content()
                  ->findChild<QAbstractButton*>(mainWindowId::profilesButton)
                  ->accessibleName(),
              "Default");
    EXPECT_EQ(mainWindowCount(), 1);

    // "Show Tessarine" while it is open brings the same window forward.
    app.commands().action("Show Tessarine")->trigger();
    viewTest::settle();
    EXPECT_EQ(mainWindowCount(), 1);
    viewTest::screenshot(app.mainWindow(), "app-main-window-fresh");

    // "Profiles…" shows the profiles sheet in the main window.
    app.commands().action("Profiles…")->trigger();
    viewTest::settle();
    EXPECT_TRUE(app.mainView()->isShowingProfiles());
    auto* sheet = app.mainWindow()->findChild<QDialog*>(profileId::sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    viewTest::screenshot(sheet, "app-profiles-sheet");
    app.mainView()->setShowingProfiles(false);
    viewTest::settle();
    EXPECT_FALSE(app.mainView()->isShowingProfiles());

    // The other windows open once each, by their menu items.
    for (const char* item :
         {"About Tessarine for Yarrow Rozo", "Release History…", "Settings…", "Tessarine Help"}) {
        app.commands().action(QString::fromUtf8(item))->trigger();
        viewTest::settle();
        const int windows = QApplication::topLevelWidgets().size();
        app.commands().action(QString::fromUtf8(item))->trigger();
        viewTest::settle();
        EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << item;
    }
    for (const QString& id :
         {windowId::about, windowId::releaseHistory, windowId::settings, windowId::help}) {
        ASSERT_NE(app.windows().window(id), nullptr) << id.toStdString();
        EXPECT_TRUE(app.windows().window(id)->isVisible()) << id.toStdString();
    }

    // Settings and About open over the main window, and both name the same build.
    QWidget* settings = app.windows().window(windowId::settings);
    QWidget* about = app.windows().window(windowId::about);
    for (QWidget* window : {settings, about}) {
        EXPECT_TRUE(app.mainWindow()->frameGeometry().contains(window->frameGeometry()))
            << window->windowTitle().toStdString();
    }
    const QString build = aboutTexts::buildNumber();
    QString versionLine;
    for (QLabel* label : about->findChildren<QLabel*>()) {
        if (label->text().startsWith(QLatin1String("Version "))) {
            versionLine = label->text();
        }
    }
    EXPECT_TRUE(versionLine.endsWith(QStringLiteral("(Build ") + build + QLatin1Char(')')))
        << versionLine.toStdString();
    auto* identity = settings->findChild<QLabel*>(settingsId::updatesIdentity);
    ASSERT_NE(identity, nullptr);
    EXPECT_TRUE(identity->text().endsWith(QStringLiteral("(build ") + build + QLatin1Char(')')))
        << identity->text().toStdString();
    viewTest::screenshot(desktop({app.mainWindow(), settings}).get(), "app-settings-over-main-window");
    viewTest::screenshot(desktop({app.mainWindow(), about}).get(), "app-about-over-main-window");

    // "Close Window" closes the window that has the focus, and only that one.
    for (const QString& id : {windowId::about, windowId::releaseHistory, windowId::settings}) {
        QWidget* window = app.windows().window(id);
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_EQ(QApplication::activeWindow(), window) << id.toStdString();
        app.commands().action("Close Window")->trigger();
        viewTest::settle();
        EXPECT_FALSE(window->isVisible()) << id.toStdString();
        EXPECT_TRUE(app.mainWindow()->isVisible()) << id.toStdString();
        EXPECT_TRUE(app.windows().window(windowId::help)->isVisible()) << id.toStdString();
    }
}

TEST(TessarineApp, ARefusedCloseKeepsTheWindowWithTheErrorAndRetry) {
    FreshLaunch launch;
    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(startAndLoad(app));
    // The guest is inside a request: half a write frame waits unread in the host.
    TessarineHost& host = app.workspace().session()->serialDriver().host();
    const std::uint8_t half[] = {0x57, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB};
    host.send(ByteView(half, sizeof half));
    ASSERT_FALSE(host.isAtDiskChangeBoundary());

    app.mainWindow()->close();
    app.mainWindow()->close(); // a second press while the first close runs starts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.workspace().error().has_value(); }, 15000));
    viewTest::settle();
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_FALSE(app.mainWindow()->closeGuard().isClosing());
    EXPECT_EQ(*app.workspace().error(), TessarineWorkspaceModel::guestBoundaryText);
    auto* banner = app.mainWindow()->findChild<QWidget*>(mainWindowId::workspaceError);
    ASSERT_TRUE(banner && banner->isVisible());
    EXPECT_EQ(app.mainWindow()->findChild<QLabel*>(mainWindowId::workspaceErrorText)->text(),
              TessarineWorkspaceModel::guestBoundaryText);
    EXPECT_TRUE(app.mainWindow()->findChild<QPushButton*>(profileId::retry)->isVisible());
    viewTest::screenshot(app.mainWindow(), "app-main-window-close-refused");
}

TEST(TessarineApp, AGuestChangedDiskEjectedLeavesARecoveryCopyAndTheNotice) {
    FreshLaunch launch;
    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(startAndLoad(app));
    showRecoveryNotice(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
    auto* notice = app.mainWindow()->findChild<QLabel*>(mainWindowId::recoveryNotice);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), TessarineWorkspaceModel::recoveryNoticeText);
    viewTest::screenshot(app.mainWindow(), "app-main-window-recovery-notice");
}

// A journal folder without room: the guest's write is still taken, and the window says which drive
// is not protected against a crash and why; once the folder has room again the drive's next write
// journals again and the banner goes.
TEST(TessarineApp, AJournalThatCannotBeWrittenIsSaidInTheWindowUntilItRecordsAgain) {
    FreshLaunch launch;
    EngineEnvironment::Services services = launch.services();
    bool full = true;
    DriveJournalFolder::Seams seams;
    seams.allocate = [&full](int fd, off_t offset, off_t length) {
        return full ? ENOSPC : ::posix_fallocate(fd, offset, length);
    };
    seams.retryPause = std::chrono::milliseconds(0);
    services.driveJournals = std::make_shared<DriveJournalFolder>([](const std::string&) {}, seams);
    std::shared_ptr<UserDefaults> defaults = services.userDefaults;
    defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QStringLiteral("light"));
    TessarineApp app(*qApp, services);
    ASSERT_TRUE(startAndLoad(app));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.mainWindow() && app.mainWindow()->isVisible(); }, 15000));
    auto* banner = app.mainWindow()->findChild<QWidget*>(mainWindowId::journalBanner);
    ASSERT_TRUE(banner);
    viewTest::settle();
    EXPECT_FALSE(banner->isVisible());

    changeGuestDisk(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 15000));
    const QString text = app.mainWindow()->findChild<QLabel*>(mainWindowId::journalTrouble)->text();
    EXPECT_TRUE(
        text.startsWith("The journal of serial TS0 (guest.dsk) cannot be written: its folder has no room."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("kept in memory and copied at quit")) << text.toStdString();
    // Readable at a large text size and through a live appearance switch.
    defaults->setValue(QString::fromLatin1(UserDefaults::uiTextScaleKey), 1.8);
    for (const char* appearance : {"dark", "light"}) {
        defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QString::fromLatin1(appearance));
        viewTest::settle();
        viewTest::expectReadable(app.mainWindow(), std::string("after switching to ") + appearance);
        viewTest::screenshot(app.mainWindow(), QStringLiteral("app-main-window-journal-trouble-") +
                                                   QString::fromLatin1(appearance));
    }

    full = false;
    std::array<std::uint8_t, 256> sector{};
    sector.fill(9);
    ASSERT_EQ(app.workspace().session()->serialDriver().host().firstDrive(0)->writeSector(0, sector, false),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isVisible(); }, 15000));
    EXPECT_FALSE(app.workspace().journalTrouble().has_value());
}

// A profiles file that is a link to a file on a drive that is not mounted: the main window's error
// names where the link points and the profiles file, and after a quit the link is still there,
// pointing at the same place (no fresh Default profile took its place).
TEST(TessarineApp, AProfilesLinkToAMissingFileIsNamedInTheWindowAndOutlivesAQuit) {
    FreshLaunch launch(false);
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) +
                         QStringLiteral("/com.quenbury.yarrowplus.tessarine");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString profiles = data + QStringLiteral("/Profiles.json");
    const QString target = launch.folder.filePath(QStringLiteral("unmounted/Profiles.json"));
    ASSERT_TRUE(QFile::link(target, profiles));

    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(app.start());
    ASSERT_EQ(app.workspace().profilesFolder(), data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.workspace().error().has_value(); }, 15000));
    viewTest::settle();
    auto* text = app.mainWindow()->findChild<QLabel*>(mainWindowId::workspaceErrorText);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isVisible());
    EXPECT_TRUE(text->text().contains(target)) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains(profiles)) << text->text().toStdString();
    viewTest::screenshot(app.mainWindow(), "app-main-window-profiles-link-missing");

    // The quit closes the workspace (busy, then not) and ends.
    QSignalSpy busy(&app.workspace(), &TessarineWorkspaceModel::busyChanged);
    app.requestQuit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy.size() >= 2 && !app.workspace().busy(); }, 15000));
    const QFileInfo after(profiles);
    EXPECT_TRUE(after.isSymLink());
    EXPECT_EQ(after.symLinkTarget(), target);
    EXPECT_FALSE(QFileInfo::exists(target));
}

namespace {

// The shown dialog of this object name, once it shows.
template <typename Dialog> Dialog* shownDialog(const QString& name) {
    Dialog* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* dialog = qobject_cast<Dialog*>(widget);
                if (dialog && dialog->objectName() == name && dialog->isVisible()) {
                    found = dialog;
                    return true;
                }
            }
            return false;
        },
        15000);
    return shown ? found : nullptr;
}

QAbstractButton* alertButton(QWidget* alert, int index) {
    return alert->findChild<QAbstractButton*>(alert->objectName() + QStringLiteral("-button-%1").arg(index));
}

} // namespace

// A quit whose recovery copies cannot be written is refused with an alert that names the folder and
// says the quit was cancelled; it offers another folder (the copies go there and the program
// quits) or quitting without the changes, which asks once more (Cancel there keeps the program).
TEST(TessarineApp, AQuitThatCannotKeepTheCopiesIsRefusedWithTwoWaysOut) {
    const struct {
        bool chooseFolder;
        bool byWindowClose; // closing the main window ends the program too
    } cases[] = {{true, false}, {false, false}, {true, true}};
    for (const auto& c : cases) {
        const bool chooseFolder = c.chooseFolder;
        FreshLaunch launch;
        TessarineApp app(*qApp, launch.services());
        ASSERT_TRUE(startAndLoad(app));
        viewTest::settle();
        changeGuestDisk(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
        // A file where the Recovery folder belongs: no batch can be made there (whoever runs this).
        QFile blocking(app.workspace().recoveryFolder());
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
        blocking.close();

        if (c.byWindowClose) {
            app.mainWindow()->close();
        } else {
            app.requestQuit();
        }
        auto* refusal = shownDialog<QMessageBox>(QStringLiteral("quitRefusal"));
        ASSERT_TRUE(refusal) << chooseFolder << c.byWindowClose;
        EXPECT_EQ(refusal->text(), "Tessarine did not quit");
        EXPECT_TRUE(refusal->informativeText().contains(app.workspace().recoveryFolder()))
            << refusal->informativeText().toStdString();
        EXPECT_TRUE(refusal->informativeText().contains("Quitting was cancelled"));
        EXPECT_EQ(alertButton(refusal, 0)->text(), "Choose Another Folder…");
        EXPECT_EQ(alertButton(refusal, 1)->text(), "Quit Without Keeping Changes");
        EXPECT_FALSE(app.workspace().suspended());
        viewTest::settle();
        viewTest::screenshot(refusal, "app-quit-refused-recovery-folder");

        if (chooseFolder) {
            const QString chosen = launch.folder.filePath(QStringLiteral("Kept"));
            ASSERT_TRUE(QDir().mkpath(chosen));
            alertButton(refusal, 0)->click();
            auto* chooser = shownDialog<QFileDialog>(QStringLiteral("quitRecoveryFolderChooser"));
            ASSERT_TRUE(chooser);
            chooser->setDirectory(chosen);
            static_cast<QDialog*>(chooser)->accept();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return app.workspace().suspended() && !app.workspace().busy(); }, 15000));
            const QStringList batches = QDir(chosen).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(batches.size(), 1);
            EXPECT_EQ(QDir(chosen + "/" + batches[0]).entryList(QDir::Files),
                      QStringList{"0-serial-TS0-guest.dsk"});
        } else {
            alertButton(refusal, 1)->click();
            auto* confirmation = shownDialog<QMessageBox>(QStringLiteral("quitDiscardConfirmation"));
            ASSERT_TRUE(confirmation);
            viewTest::screenshot(confirmation, "app-quit-without-keeping-confirmation");
            alertButton(confirmation, 1)->click(); // Cancel: the program runs on
            viewTest::settle();
            EXPECT_FALSE(app.workspace().suspended());
            EXPECT_TRUE(app.mainWindow()->isVisible());

            app.requestQuit();
            refusal = shownDialog<QMessageBox>(QStringLiteral("quitRefusal"));
            ASSERT_TRUE(refusal);
            alertButton(refusal, 1)->click();
            confirmation = shownDialog<QMessageBox>(QStringLiteral("quitDiscardConfirmation"));
            ASSERT_TRUE(confirmation);
            EXPECT_EQ(alertButton(confirmation, 0)->text(), "Quit Without Keeping Changes");
            alertButton(confirmation, 0)->click();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return app.workspace().suspended() && !app.workspace().busy(); }, 15000));
            EXPECT_TRUE(QFileInfo(app.workspace().recoveryFolder()).isFile());
        }
    }
}

// Escape closes Settings, About and Help, as Ctrl+W does.
TEST(TessarineApp, EscapeClosesSettingsAboutAndHelp) {
    FreshLaunch launch;
    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(startAndLoad(app));
    for (const QString& id : {windowId::settings, windowId::about, windowId::help}) {
        QWidget* window = app.windows().open(id);
        ASSERT_TRUE(window) << id.toStdString();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << id.toStdString();
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Escape);
        viewTest::settle();
        EXPECT_FALSE(window->isVisible()) << id.toStdString();
    }
}

// Ctrl+Tab out of the /Z terminal goes to the next control, past the recovery notice's text: a text
// is no stop of the keyboard.
TEST(TessarineApp, CtrlTabOutOfTheTerminalLandsOnAControl) {
    FreshLaunch launch;
    TessarineApp app(*qApp, launch.services());
    ASSERT_TRUE(startAndLoad(app));
    showRecoveryNotice(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
    app.workspace().session()->serialDriver().host().virtualSerial().openVirtualWindow(0x81);
    app.mainView()->content()->showFull(TessarinePage::terminal);
    viewTest::settle();
    QWidget* window = app.mainWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    VirtualWindowTextView* terminal = nullptr;
    for (VirtualWindowTextView* shown : window->findChildren<VirtualWindowTextView*>()) {
        terminal = shown->isVisible() ? shown : terminal;
    }
    ASSERT_TRUE(terminal);
    terminal->setFocus();
    viewTest::settle();
    ASSERT_TRUE(terminal->hasFocus());
    QTest::keyClick(terminal, Qt::Key_Tab, Qt::ControlModifier);
    viewTest::settle();
    auto* notice = window->findChild<QLabel*>(mainWindowId::recoveryNotice);
    ASSERT_TRUE(notice && notice->isVisible());
    // A stop is a control: never a text, nor the box the notice's text scrolls in.
    const auto expectAControl = [&](const std::string& when) {
        QWidget* landed = QApplication::focusWidget();
        ASSERT_TRUE(landed) << when;
        const std::string name =
            when + ": " + landed->metaObject()->className() + " " + landed->objectName().toStdString();
        EXPECT_NE(landed, terminal) << name;
        EXPECT_FALSE(qobject_cast<QLabel*>(landed)) << name;
        EXPECT_FALSE(landed == notice || landed->isAncestorOf(notice)) << name;
    };
    expectAControl("Ctrl+Tab");
    terminal->setFocus();
    viewTest::settle();
    QTest::keyClick(terminal, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    viewTest::settle();
    expectAControl("Ctrl+Shift+Tab");
}

// Switched live both ways, every window the program opens (the recovery notice included) keeps its
// texts readable and its icons visible; nothing needs a restart.
TEST(TessarineApp, EveryWindowStaysReadableThroughALiveAppearanceSwitch) {
    FreshLaunch launch;
    EngineEnvironment::Services services = launch.services();
    std::shared_ptr<UserDefaults> defaults = services.userDefaults;
    defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QStringLiteral("light"));
    TessarineApp app(*qApp, std::move(services));
    ASSERT_TRUE(startAndLoad(app));
    showRecoveryNotice(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
    const std::vector<QWidget*> windows = openEveryWindow(app);
    for (QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible()) << window->objectName().toStdString();
    }
    for (const char* appearance : {"dark", "light", "dark"}) {
        defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QString::fromLatin1(appearance));
        viewTest::settle();
        for (QWidget* window : windows) {
            viewTest::expectReadable(window, std::string("after switching to ") + appearance);
        }
        const QString suffix = QStringLiteral("-live-") + QString::fromLatin1(appearance);
        forEachSettingsTab(app, [&](QWidget* settings, const std::string& tab) {
            viewTest::expectReadable(settings, std::string("after switching to ") + appearance + ", " + tab);
            viewTest::screenshot(settings,
                                 QStringLiteral("app-settings-") + QString::fromStdString(tab) + suffix);
        });
        viewTest::screenshot(app.mainWindow(), QStringLiteral("app-main-window") + suffix);
        viewTest::screenshot(app.windows().window(windowId::settings),
                             QStringLiteral("app-settings") + suffix);
        viewTest::screenshot(app.windows().window(windowId::about), QStringLiteral("app-about") + suffix);
        viewTest::screenshot(app.mainView()->content()->connectionSheet(),
                             QStringLiteral("app-connection") + suffix);
    }
    closeEveryWindow(app);
}

// At the largest text size every window is built at it: each text that follows the size is 1.8 times
// its base (the /Z terminal's too, built under the already-scaled main window), the windows' texts
// all follow it, and no field clips its text.
TEST(TessarineApp, EveryWindowIsBuiltAtTheStoredTextSize) {
    FreshLaunch launch;
    EngineEnvironment::Services services = launch.services();
    std::shared_ptr<UserDefaults> defaults = services.userDefaults;
    defaults->setValue(QString::fromLatin1(UserDefaults::uiTextScaleKey), 1.8);
    defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QStringLiteral("light"));
    TessarineApp app(*qApp, std::move(services));
    ASSERT_TRUE(startAndLoad(app));
    showRecoveryNotice(app, launch.folder.filePath(QStringLiteral("guest.dsk")));
    const std::vector<QWidget*> windows = openEveryWindow(app);
    for (QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        EXPECT_GT(viewTest::expectTextsAtScale(window, 1.8, "at 1.8"), 0)
            << window->objectName().toStdString();
    }
    forEachSettingsTab(app, [](QWidget* settings, const std::string& tab) {
        viewTest::expectTextsAtScale(settings, 1.8, "at 1.8, " + tab);
    });
    // The recovery notice's text follows the size.
    auto* notice = app.mainWindow()->findChild<QLabel*>(mainWindowId::recoveryNotice);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->font().pixelSize(), scaledPointSize(13, 1.8));
    auto* tabs = app.windows().window(windowId::settings)->findChild<QTabBar*>();
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->font().pixelSize(), scaledPointSize(13, 1.8));
    // The /Z terminal, built when its page is first shown, is built inside the scaled window.
    app.mainView()->content()->showFull(TessarinePage::terminal);
    viewTest::settle();
    auto* terminal = app.mainWindow()->findChild<VirtualWindowTextView*>();
    ASSERT_TRUE(terminal);
    EXPECT_NEAR(terminal->terminalFontSize(), 13 * 1.8, 1e-9);
    // The Virtual Disks page does not scroll sideways, and the presentation bar shows "System" whole.
    app.mainView()->content()->showFull(TessarinePage::disks);
    viewTest::settle();
    for (QScrollArea* scroll : app.mainWindow()->findChildren<QScrollArea*>()) {
        if (scroll->isVisibleTo(app.mainWindow()) &&
            scroll->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << scroll->objectName().toStdString();
        }
    }
    auto* system = app.mainWindow()->findChild<QPushButton*>(mainWindowId::presentationSystem);
    ASSERT_TRUE(system);
    EXPECT_GE(system->width(), system->sizeHint().width());
    EXPECT_GE(system->height(), system->sizeHint().height());
    // Switched live at this size, light to dark and back.
    for (const char* appearance : {"dark", "light"}) {
        defaults->setValue(QString::fromLatin1(UserDefaults::appearanceKey), QString::fromLatin1(appearance));
        viewTest::settle();
        const QString suffix = QStringLiteral("-text-1.8-") + QString::fromLatin1(appearance);
        forEachSettingsTab(app, [&](QWidget* settings, const std::string& tab) {
            viewTest::expectReadable(settings,
                                     "at 1.8 after switching to " + std::string(appearance) + ", " + tab);
            viewTest::screenshot(settings,
                                 QStringLiteral("app-settings-") + QString::fromStdString(tab) + suffix);
        });
        viewTest::screenshot(app.mainWindow(), QStringLiteral("app-main-window") + suffix);
        viewTest::screenshot(app.windows().window(windowId::settings),
                             QStringLiteral("app-settings") + suffix);
        viewTest::screenshot(app.windows().window(windowId::about), QStringLiteral("app-about") + suffix);
        viewTest::screenshot(app.windows().window(windowId::help), QStringLiteral("app-help") + suffix);
        viewTest::screenshot(app.mainView()->content()->connectionSheet(),
                             QStringLiteral("app-connection") + suffix);
    }
    closeEveryWindow(app);
}

TEST(TessarineCommands, TextSizeItemsStoreOneStepAndDisableAtTheEnds) {
    auto defaults = UserDefaults::inMemory();
    TessarineCommands commands({}, *defaults);
    QAction* bigger = commands.action("Bigger Text");
    QAction* smaller = commands.action("Smaller Text");
    QAction* actual = commands.action("Actual Size");
    defaults->setUITextScale(1.52);
    bigger->trigger();
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.6);
    defaults->setUITextScale(1.52);
    smaller->trigger();
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.3);
    defaults->setUITextScale(1.8);
    EXPECT_FALSE(bigger->isEnabled());
    EXPECT_TRUE(smaller->isEnabled());
    defaults->setUITextScale(1.0);
    EXPECT_TRUE(bigger->isEnabled());
    EXPECT_FALSE(smaller->isEnabled());
    EXPECT_FALSE(actual->isEnabled());
    EXPECT_EQ(TessarineCommands::feedbackUrl("example.org"),
              "https://example.org/feedback/?product=tessarine");
    EXPECT_EQ(TessarineCommands::feedbackUrl(""), "");
    EXPECT_EQ(TessarineCommands::feedbackUrl("bad host/x"), "");
}

TEST(TessarineCommands, ItemsThatWouldDoNothingInThisBuildAreNotOffered) {
    auto defaults = UserDefaults::inMemory();
    const struct {
        bool updatesOffered;
        const char* feedbackHost;
    } cases[] = {{true, "example.org"}, {false, ""}, {true, "bad host/x"}};
    for (const auto& c : cases) {
        TessarineCommands::Actions actions;
        actions.updatesOffered = c.updatesOffered;
        actions.feedbackHost = QString::fromUtf8(c.feedbackHost);
        QStringList opened;
        actions.openUrl = [&](const QString& url) { opened << url; };
        TessarineCommands commands(actions, *defaults);
        EXPECT_EQ(commands.action("Check for Updates…")->isVisible(), c.updatesOffered) << c.feedbackHost;
        QAction* feedback = commands.action("Feedback…");
        const QString url = TessarineCommands::feedbackUrl(actions.feedbackHost);
        EXPECT_EQ(feedback->isVisible(), !url.isEmpty()) << c.feedbackHost;
        feedback->trigger();
        EXPECT_EQ(opened, url.isEmpty() ? QStringList{} : QStringList{url}) << c.feedbackHost;
    }
}

TEST(TessarineCommands, AnAmpersandInATitleIsShownNotTakenAsAMnemonic) {
    auto defaults = UserDefaults::inMemory();
    TessarineCommands commands({}, *defaults);
    QAction* privacy = commands.action("Updates & Privacy…");
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->text(), "Updates && Privacy…");
}

// The quit of a launched program while the PDF reader program draws a manual's thumbnails, or a page of
// the page view, for ever (a page tree that holds itself): the quit's drain stops the reader, so the
// application's end finishes within the drain's deadline with nothing given up. Run in a process of its
// own, since a drain that gave up would end the process at once (with the quit's status 0) instead of
// reaching the end below.
enum class HangingDrawing { thumbnails, pageView };
void quitWhileADrawingHangs(HangingDrawing hanging) {
    FreshLaunch launch;
    QFile loop(launch.folder.filePath(QStringLiteral("loop.pdf")));
    if (!loop.open(QIODevice::WriteOnly)) {
        ::_exit(3);
    }
    const QByteArray objects[] = {"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table = "xref\n0 3\n0000000000 65535 f \n";
    for (int number = 1; number <= 2; ++number) {
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(number) + " 0 obj\n" + objects[number - 1] + "\nendobj\n";
    }
    const QByteArray start = QByteArray::number(pdf.size());
    pdf += table + "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
    loop.write(pdf);
    loop.close();

    auto app = std::make_unique<TessarineApp>(*qApp, launch.services());
    if (!startAndLoad(*app)) {
        ::_exit(4);
    }
    const auto reader =
        std::make_shared<library::PdfReaderProcess>(loop.fileName(), std::chrono::minutes(10));
    library::ManualPageThumbnails thumbnails;
    SoftwareManualPDFView pages;
    if (hanging == HangingDrawing::thumbnails) {
        thumbnails.setDocument(reader, 2, 1.0);
        thumbnails.data(thumbnails.index(0), Qt::DecorationRole); // asked for, as a view painting it asks
    } else {
        pages.resize(640, 480);
        pages.show();
        pages.showDocument(reader, {QSizeF(612, 792), QSizeF(612, 792)});
    }
    const QStringList drawing{
        QStringLiteral("child program: the PDF reader program drawing pages of loop.pdf")};
    if (!QTest::qWaitFor([&] { return platform::WorkPool::processes().running() == drawing; }, 30000)) {
        ::_exit(5);
    }
    app->requestQuit();
    app.reset(); // the application's end drains the pools
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(7);
}

TEST(TessarineQuit, AQuitWhileAThumbnailDrawingHangsEndsWithinTheDrain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileADrawingHangs(HangingDrawing::thumbnails), testing::ExitedWithCode(7), "");
}

TEST(TessarineQuit, AQuitWhileAPageOfThePageViewHangsEndsWithinTheDrain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileADrawingHangs(HangingDrawing::pageView), testing::ExitedWithCode(7), "");
}

// The quit of a launched program while `lp` never ends (a print server that does not answer): the
// end stops the print command at the print deadline instead of waiting for it, says so in the log
// and finishes. Run in a process of its own, as the test above.
void quitWhileAPrintCommandHangs() {
    FreshLaunch launch;
    const QString lp = launch.folder.filePath(QStringLiteral("lp"));
    const QString pidFile = launch.folder.filePath(QStringLiteral("lp.pid"));
    QFile script(lp);
    if (!script.open(QIODevice::WriteOnly)) {
        ::_exit(3);
    }
    script.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 1000\n").arg(pidFile).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EngineEnvironment::Services services = launch.services();
    auto printer = std::make_shared<TessarineSystemPrinter>(lp);
    services.printSubmitter = printer;
    auto app = std::make_unique<TessarineApp>(*qApp, std::move(services));
    if (!startAndLoad(*app)) {
        ::_exit(4);
    }
    printer->submit({'x'}, "", TessarineSystemPrinter::Format::raw, [](TessarinePrintSubmitter::Result) {});
    QFile recorded(pidFile);
    if (!QTest::qWaitFor([&] { return recorded.size() > 0; }, 30000) || !recorded.open(QIODevice::ReadOnly)) {
        ::_exit(5);
    }
    const pid_t child = recorded.readAll().trimmed().toInt();
    app->requestQuit();
    app.reset(); // the application's end finishes the print command
    printer->waitForSubmissions();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(child > 0 && ::kill(child, 0) != 0 ? 7 : 6); // 6: lp is still running
}

TEST(TessarineQuit, AQuitWhileThePrintCommandHangsStopsItAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitWhileAPrintCommandHangs(), testing::ExitedWithCode(7),
                "the print command lp \\(process [0-9]+\\) did not end in time at the quit and was stopped");
}
