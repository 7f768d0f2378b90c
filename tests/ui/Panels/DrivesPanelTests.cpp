/*
 * Checks how the drives panel presents and changes the disks a host serves, first through the
 * presenter's pure functions and then through a real panel. In the panel tests a click or a direct
 * call starts an action, the image file is read on a pool thread, and the outcome shows in the
 * host's drives and log and, after a fixture turn, in the rows. Dialogs are replaced by a fake
 * that hands out queued answers in order and records each request, so the answers must be queued
 * before the click that uses them. Tests of inserts and reloads wait for the action to finish
 * before they look at its result.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "FakePrompts.h"
#include "HeldWorkPool.h"
#include "PanelTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/Panels/DriveActions.h"
#include "ui/Panels/DriveRowView.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/DrivesPresenter.h"

namespace {

// Every byte is 0x5a, so a sector read back later can be recognised as coming from this image. The
// default of four sectors makes a 1,024-byte file, which is closed on return and so complete on
// disk.
QString writeImage(const QTemporaryDir& folder, const QString& name, int sectors = 4) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(sectors * 256, '\x5a'));
    return path;
}

QString text(QWidget* root, const QString& name) {
    auto* label = viewTest::find<QLabel>(root, name);
    return label ? label->text() : QString();
}

QString lastLogLine(TessarineHost& host) {
    QString log = QString::fromStdString(host.log());
    // The closing line end is removed first, or the last section would be empty: "a\nb\n" becomes
    // "a\nb", whose last section is "b".
    log.chop(log.endsWith('\n') ? 1 : 0);
    return log.section('\n', -1);
}

// Waits for the drive's insert or reload to end on its pool thread.
void waitForAction(DrivesPanelView& panel, int drive) {
    // The spy is connected before the busy check so that a finish signal cannot slip in between.
    // An action that has already ended is not waited for, since its signal will not come again.
    QSignalSpy done(&panel.actions(), &DriveActions::actionFinished);
    if (panel.actions().isBusy(drive)) {
        ASSERT_TRUE(done.wait(15000));
    }
}

} // namespace

TEST(DrivesPresenter, TextsAndEnablement) {
    // The length of the drive list picks the wording: several drives give the mounted count, a
    // single drive gives its name whatever the count, and an empty list falls back to drive 0.
    EXPECT_EQ(drivesPresenter::detailText({0, 1, 2, 3}, 2), "2 of 4 slots mounted.");
    EXPECT_EQ(drivesPresenter::detailText({3}, 2), "Controls for TS3.");
    EXPECT_EQ(drivesPresenter::detailText({}, 0), "Controls for TS0.");
    TessarineDriveActivity both{0, true, true};
    // A drive that is both reading and writing reports the write.
    EXPECT_EQ(drivesPresenter::statusText(both, true), "Writing");
    EXPECT_EQ(drivesPresenter::statusText({0, true, false}, true), "Reading");
    EXPECT_EQ(drivesPresenter::statusText({}, true), "Disk image inserted");
    EXPECT_EQ(drivesPresenter::statusText({}, false), "Insert a disk image to serve to the CoCo");
    const QString problem = QStringLiteral("The image file was replaced since it was last used.");
    // A problem with the image outranks activity and the ordinary status, but an empty drive has
    // no image to complain about and keeps its invitation to insert one.
    EXPECT_EQ(drivesPresenter::statusText(both, true, problem), problem);
    EXPECT_EQ(drivesPresenter::statusText({}, true, problem), problem);
    EXPECT_EQ(drivesPresenter::statusText({}, false, problem), "Insert a disk image to serve to the CoCo");
    EXPECT_EQ(drivesPresenter::lampAccessibleLabel(0, "Read"), "Tessarine drive 0 read activity");
    EXPECT_EQ(drivesPresenter::chooseAccessibleLabel(false, 1), "Insert disk in Tessarine drive 1");
    EXPECT_EQ(drivesPresenter::chooseAccessibleLabel(true, 2), "Replace disk in Tessarine drive 2");

    // The inputs stand in the order in which rowEnablement takes them, followed by the expected
    // result.
    struct Case {
        bool mounted, editing, available, loading;
        drivesPresenter::RowEnablement expected;
    };
    // An empty drive keeps just the first control, and an unavailable editor costs a mounted drive
    // just the second. Editing or loading turns all four off, even with a disk mounted and the
    // editor available.
    for (const Case& c : {Case{false, false, true, false, {true, false, false, false}},
                          Case{true, false, true, false, {true, true, true, true}},
                          Case{true, false, false, false, {true, false, true, true}},
                          Case{true, true, true, false, {false, false, false, false}},
                          Case{true, false, true, true, {false, false, false, false}}}) {
        EXPECT_EQ(drivesPresenter::rowEnablement(c.mounted, c.editing, c.available, c.loading), c.expected);
    }
}

// A row is made of the first drive record of its number and the lamps of that number; the view's
// editor availability and loading pass through as they are.
TEST(DrivesPresenter, RowStateOfTheSessionsDriveRecords) {
    const QString problem = QStringLiteral("The image file is not a whole number of 256-byte sectors.");
    // Drive 1 occurs twice with different paths, and drive 3 has a record with an empty path. The
    // first shows which record wins, the second that a record without a path still counts as
    // mounted.
    const std::vector<SessionDrive> drives{{1, "/disks/os9.dsk", false, {}},
                                           {2, "/disks/games.dsk", true, problem},
                                           {1, "/disks/later.dsk", true, problem},
                                           {3, "", false, {}}};
    const std::vector<TessarineDriveActivity> lamps{{2, true, false}, {0, false, true}, {2, false, true}};
    struct Case {
        int drive;
        bool available, loading;
        DriveRowState expected;
    };
    // For drive 2 the lamp record {2, true, false} comes before {2, false, true}, so the row reads
    // and does not write. Drives 0 and 4 have no drive record and get no path at all, which
    // differs from the empty string of drive 3; drive 4 has no lamp record either and gets both
    // lamps off.
    for (const Case& c : {
             Case{0, true, false, {std::nullopt, {}, {0, false, true}, true, false, false}},
             Case{1, false, false, {QString("/disks/os9.dsk"), {}, {1, false, false}, false, false, false}},
             Case{2, true, true, {QString("/disks/games.dsk"), problem, {2, true, false}, true, true, true}},
             Case{3, false, false, {QString(""), {}, {3, false, false}, false, false, false}},
             Case{4, true, false, {std::nullopt, {}, {4, false, false}, true, false, false}},
         }) {
        EXPECT_EQ(drivesPresenter::rowState(c.drive, drives, lamps, c.available, c.loading), c.expected)
            << "drive " << c.drive;
        EXPECT_EQ(drivesPresenter::isMounted(c.drive, drives), c.expected.imagePath.has_value())
            << "drive " << c.drive;
    }
}

TEST(DrivesPanel, RowsOfAHostWithDriveTwo) {
    PanelFixture f;
    QTemporaryDir folder;
    // The disk is in the host before the panel exists, so the panel has to pick up drives that
    // were mounted earlier as well as later changes.
    f.host().insertVirtualDisk(2, writeImage(folder, "games.dsk").toStdString());
    DrivesPanelView panel(f.context(), nullptr);
    viewTest::present(&panel, QSize(900, 760));
    f.turn();
    EXPECT_EQ(panel.detailLabel()->text(), "1 of 4 slots mounted.");

    EXPECT_EQ(text(&panel, "tessarine-drive-1-name"), "No disk inserted");
    auto* insert = viewTest::find<SecondaryAction>(&panel, "tessarine-drive-1-choose");
    EXPECT_EQ(insert->text(), QString::fromUtf8("Insert\u2026"));
    EXPECT_EQ(insert->accessibleName(), "Insert disk in Tessarine drive 1");
    // The empty drive has nothing to eject or describe, so both controls are out of sight.
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-drive-1-eject")->isVisible());
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-drive-1-details")->isVisible());

    EXPECT_EQ(text(&panel, "tessarine-drive-2-name"), "games.dsk");
    auto* replace = viewTest::find<SecondaryAction>(&panel, "tessarine-drive-2-choose");
    EXPECT_EQ(replace->text(), QString::fromUtf8("Replace\u2026"));
    EXPECT_EQ(replace->accessibleName(), "Replace disk in Tessarine drive 2");
    auto* eject = viewTest::find<SecondaryAction>(&panel, "tessarine-drive-2-eject");
    // isHidden looks at the widget's own flag, while isVisible also depends on its parents being
    // shown.
    EXPECT_FALSE(eject->isHidden());
    EXPECT_EQ(eject->accessibleName(), "Eject Tessarine drive 2");
    auto* details = viewTest::find<QPushButton>(&panel, "tessarine-drive-2-details");
    EXPECT_EQ(details->accessibleName(), "Disk details for Tessarine drive 2");
    EXPECT_EQ(details->accessibleDescription(), "Collapsed");
    // One click opens the path row, and the accessible description changes with it so that a
    // screen reader can tell the state.
    details->click();
    EXPECT_EQ(details->accessibleDescription(), "Expanded");
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-drive-2-path")->isHidden());

    // Without a companion: Edit disabled with its help text, the library disabled, Locate shown.
    auto* edit = viewTest::find<SecondaryAction>(&panel, "tessarine-drive-2-edit");
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_EQ(edit->toolTip(), "Install or locate the matching Yarrow Rozo to enable editing");
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-software-library")->isEnabled());
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-locate-yarrow-rozo")->isHidden());
    auto* read = viewTest::find<DriveLamp>(&panel, "tessarine-drive-0-read");
    EXPECT_EQ(read->accessibleName(), "Tessarine drive 0 read activity");
    EXPECT_EQ(read->accessibleDescription(), "Idle");
    viewTest::screenshot(&panel, "drives");

    // Ejecting needs no confirmation here: the host has no drives left after the click, and the
    // turn brings the count in the header down to 0.
    QTest::mouseClick(eject, Qt::LeftButton);
    f.turn();
    EXPECT_EQ(f.host().virtualDrives().size(), 0u);
    EXPECT_EQ(panel.detailLabel()->text(), "0 of 4 slots mounted.");
}

// A served image that is not a whole number of sectors says so in its row, where the status is.
TEST(DrivesPanel, ADriveRowSaysWhatIsWrongWithItsImageFile) {
    PanelFixture f;
    QTemporaryDir folder;
    const QString odd = writeImage(folder, "odd.dsk");
    QFile grown(odd);
    ASSERT_TRUE(grown.open(QIODevice::Append));
    // One byte more than four sectors makes 4 * 256 + 1 = 1,025 bytes, the number the row is
    // expected to name. The file is closed before the insert so that this byte is on disk when the
    // host looks at it.
    grown.write("x");
    grown.close();
    f.host().insertVirtualDisk(1, odd.toStdString());
    f.host().insertVirtualDisk(2, writeImage(folder, "whole.dsk").toStdString());
    DrivesPanelView panel(f.context(), nullptr);
    viewTest::present(&panel, QSize(900, 760));
    f.turn();

    EXPECT_EQ(text(&panel, "tessarine-drive-1-status"),
              "The image file's 1,025 bytes are not a whole number of 256-byte sectors.");
    EXPECT_EQ(text(&panel, "tessarine-drive-2-status"), "Disk image inserted");
    viewTest::screenshot(&panel, "drives-image-problem");
    viewTest::expectDrawn(&panel);

    // The problem is drawn in the warning colour, in light and after a live switch to dark and a
    // larger text size; an ordinary status stays a muted caption.
    const auto shownColour = [&panel](const QString& name) {
        auto* label = viewTest::find<QLabel>(&panel, name);
        // The colour is looked up through the label's foreground role because that is the palette
        // entry the text is drawn with; a view may change the role and leave the palette alone.
        return label ? label->palette().color(label->foregroundRole()) : QColor();
    };
    // The expected colours are fetched anew on each call, so they belong to the palette in force
    // at that moment and not to the one the panel was built with.
    const auto expectWarningOnlyOnTheProblem = [&] {
        EXPECT_EQ(shownColour("tessarine-drive-1-status"),
                  TessarinePalette::textTint(TessarinePalette::red()));
        EXPECT_EQ(shownColour("tessarine-drive-2-status"), panel.palette().color(QPalette::PlaceholderText));
    };
    expectWarningOnlyOnTheProblem();
    const QPalette previous = QApplication::palette();
    // The palette and the text scale change together for the dark check. Only the palette goes
    // back before the last one, so that check and its screenshot cover light colours with large
    // text.
    QApplication::setPalette(darkPalette());
    setTextScale(&panel, 1.8);
    f.turn();
    expectWarningOnlyOnTheProblem();
    viewTest::screenshot(&panel, "drives-image-problem-dark");
    QApplication::setPalette(previous);
    f.turn();
    expectWarningOnlyOnTheProblem();
    viewTest::screenshot(&panel, "drives-image-problem-large");
    setTextScale(&panel, 1.0);
}

TEST(DrivesPanel, ReloadConfirmedLogsOutcomeAndFailures) {
    PanelFixture f;
    QTemporaryDir folder;
    const QString games = writeImage(folder, "games.dsk");
    f.host().insertVirtualDisk(2, games.toStdString());
    FakeViewContext prompts;
    DrivesPanelView panel(f.context(prompts), nullptr);
    viewTest::present(&panel, QSize(900, 760));

    // Each answer is an index into the alert's buttons, 0 for "Cancel" and 1 for "Reload", and
    // each of the three confirmReload calls below takes one.
    prompts->alertAnswers << 0 << 1 << 1;
    panel.confirmReload(2); // cancelled
    // A cancelled reload leaves no trace in the log, so the empty log shows that no reload was
    // started.
    EXPECT_EQ(f.host().log(), "");
    ASSERT_EQ(prompts->alerts.size(), 1);
    EXPECT_EQ(prompts->alerts[0].title, "Reload disk from its file?");
    EXPECT_EQ(prompts->alerts[0].buttons, QStringList({"Cancel", "Reload"}));
    EXPECT_TRUE(prompts->alerts[0].message.contains("kept as a recovery copy"));

    panel.confirmReload(2);
    // The log line is written when the reload ends, so it cannot be read before the wait.
    waitForAction(panel, 2);
    EXPECT_EQ(lastLogLine(f.host()), "Reloaded disk in drive 2: games.dsk");

    // The file went away: the reload is a failure, and the drive keeps its disk.
    QFile::remove(games);
    panel.confirmReload(2);
    waitForAction(panel, 2);
    EXPECT_TRUE(lastLogLine(f.host()).startsWith("Failed to reload drive 2: "))
        << lastLogLine(f.host()).toStdString();
    // The sector still holds the fill byte of the image, so the failed reload has not emptied or
    // replaced the disk.
    EXPECT_EQ(f.host().firstDrive(2)->readSector(0, false).bytes[0], 0x5a);
}

TEST(DrivesPanel, ALeaseTakenWhileTheFileIsReadMakesTheReloadSayItWasRefused) {
    PanelFixture f;
    // The worker's jobs wait here, so that the lease comes after the file is read and before the
    // reload would replace the image.
    HeldWorkPool worker;
    // This test uses a session of its own on the fixture's document, because the worker pool is
    // given at construction. The pool is declared first and is therefore destroyed after the
    // session that uses it.
    TessarineSession session(*f.document, nullptr, &worker.pool());
    QTemporaryDir folder;
    const QString games = writeImage(folder, "games.dsk");
    f.host().insertVirtualDisk(2, games.toStdString());
    DrivesPanelView panel(viewTest::context().withSession(session), nullptr);
    viewTest::present(&panel, QSize(900, 760));

    // The spy has to be in place before the reload starts, as the finish signal is awaited only
    // after the lease has been taken.
    QSignalSpy done(&panel.actions(), &DriveActions::actionFinished);
    panel.actions().reloadDisk(2);
    // The file is read here, but its result is taken up later, when the wait below runs the event
    // loop. The lease taken in between is what the reload then meets.
    worker.runJobs();
    auto drive = f.host().firstDrive(2);
    auto lease = drive->beginEditorLease();
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(lastLogLine(f.host()), "Failed to reload drive 2: The file couldn't be locked.");
    // The failure must be the sole report: a success line anywhere in the log would mean that the
    // image was replaced under the lease.
    EXPECT_FALSE(QString::fromStdString(f.host().log()).contains("Reloaded"));
    drive->finishEditorLease(lease.token, std::nullopt);
}

TEST(DrivesPanel, InsertRefusesFoldersAndLoadsOffTheMainThread) {
    PanelFixture f;
    QTemporaryDir folder;
    FakeViewContext prompts;
    DrivesPanelView panel(f.context(prompts), nullptr);
    viewTest::present(&panel, QSize(900, 760));

    // Three answers for three clicks: a folder, which fails to mount, an empty path, which stands
    // for a cancelled chooser, and a real image.
    prompts->fileAnswers << folder.path() << "" << writeImage(folder, "work.dsk");
    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click();
    waitForAction(panel, 1);
    EXPECT_TRUE(lastLogLine(f.host()).startsWith("Failed to mount drive 1: "))
        << lastLogLine(f.host()).toStdString();
    EXPECT_TRUE(f.host().virtualDrives().empty());
    // The chooser offers raw disk images first, then every file; containers are not offered.
    ASSERT_FALSE(prompts->chooserRequests.isEmpty());
    const QStringList filters = prompts->chooserRequests.front().nameFilters;
    EXPECT_EQ(filters, QStringList({"Disk images (*.dsk *.os9 *.vhd)", "All files (*)"}));
    EXPECT_EQ(prompts->chooserRequests.front().remembered, drivesPresenter::diskImageChooserKind);

    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click(); // cancelled
    // The log already holds the failure from the folder. Comparing with this copy later shows that
    // a successful insert adds no line of its own.
    const std::string logBefore = f.host().log();

    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click();
    // While the file is read on the pool thread the row is busy (a small file may be read before the
    // click returns: the result is then taken at once).
    if (panel.actions().isBusy(1)) {
        EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-drive-1-choose")->isEnabled());
    }
    waitForAction(panel, 1);
    f.turn();
    ASSERT_EQ(f.host().virtualDrives().size(), 1u);
    EXPECT_EQ(f.host().log(), logBefore);
    EXPECT_EQ(text(&panel, "tessarine-drive-1-name"), "work.dsk");
    // The chooser names what it does: insert into an empty drive, replace a mounted disk.
    EXPECT_EQ(prompts->chooserRequests.front().title, "Insert disk in Tessarine drive 1");
    // The cancelled chooser leaves the mounted disk alone; this click is made just for the title,
    // which now says "Replace".
    prompts->fileAnswers << "";
    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click();
    EXPECT_EQ(prompts->chooserRequests.back().title, "Replace disk in Tessarine drive 1");
}

TEST(DrivesPanel, LeasedDriveLocksItsActionsAndCompanionFollows) {
    PanelFixture f;
    QTemporaryDir folder;
    f.host().insertVirtualDisk(0, writeImage(folder, "os9.dsk").toStdString());
    FakeCompanion companion;
    DrivesPanelView panel(f.context(), &companion);
    viewTest::present(&panel, QSize(900, 760));
    // The flag is set before the signal is emitted, so that a panel asking for it in response gets
    // the new value.
    companion.available = true;
    emit companion.editorAvailableChanged();
    EXPECT_TRUE(viewTest::find<QWidget>(&panel, "tessarine-drive-0-edit")->isEnabled());
    EXPECT_TRUE(viewTest::find<QWidget>(&panel, "tessarine-locate-yarrow-rozo")->isHidden());
    viewTest::find<QPushButton>(&panel, "tessarine-drive-0-edit")->click();
    // The panel edits nothing itself: it passes the drive number to the companion, once for the
    // one click.
    EXPECT_EQ(companion.edited, QList<int>{0});

    auto lease = f.host().firstDrive(0)->beginEditorLease();
    // Two steps bring the lease to the row: the host's scheduler must run the posted announcement
    // first, and the turn then carries it to the panel. With the steps swapped the row would not
    // have heard of the lease yet.
    f.env.scheduler.runPosted(); // the lease is announced on the host's loop
    f.turn();
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-drive-0-lock")->isHidden());
    for (const char* name :
         {"tessarine-drive-0-choose", "tessarine-drive-0-edit", "tessarine-drive-0-eject"}) {
        EXPECT_FALSE(viewTest::find<QWidget>(&panel, name)->isEnabled()) << name;
    }
    // Reload is an action and not a widget, so it is looked up by its own type, apart from the
    // loop above.
    EXPECT_FALSE(viewTest::find<QAction>(&panel, "tessarine-drive-0-reload")->isEnabled());
    viewTest::screenshot(&panel, "drives-leased");
    f.host().firstDrive(0)->finishEditorLease(lease.token, std::nullopt);
}

TEST(DrivesPanel, OneDrivePopoverHasNoLibraryRow) {
    PanelFixture f;
    // The list limits the panel to drive 3 and the last argument leaves out the library row. With
    // one drive in the list the header names it, although nothing is mounted.
    DrivesPanelView panel(f.context(), nullptr, {3}, false);
    viewTest::present(&panel, QSize(700, 300));
    EXPECT_EQ(panel.detailLabel()->text(), "Controls for TS3.");
    // Absent widgets are expected here, and findChild answers them with a plain null pointer.
    EXPECT_EQ(panel.findChild<QWidget*>("tessarine-software-library"), nullptr);
    EXPECT_NE(panel.findChild<QWidget*>("tessarine-drive-3"), nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>("tessarine-drive-0"), nullptr);
}

// A file the disk library recognises as a container is served as it is, and the window says so once,
// at the insert; a raw image says nothing.
TEST(DrivesPanel, AContainerIsServedAsItIsAndSaidOnce) {
    PanelFixture f;
    QTemporaryDir folder;
    FakeViewContext prompts;
    DrivesPanelView panel(f.context(prompts), nullptr);
    viewTest::present(&panel, QSize(900, 760));
    // The macro is joined to the path as adjacent string literals, so the build has to define it
    // as a quoted string.
    const QString dmk = QStringLiteral(TESSARINE_FIXTURES "/containers/mid2coco_psg_35ss.dmk");
    // A missing file would otherwise show up as a failed mount further down, far from its cause.
    ASSERT_TRUE(QFileInfo(dmk).isFile()) << "missing fixture file: " << dmk.toStdString();

    prompts->fileAnswers << dmk;
    prompts->alertAnswers << 0;
    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click();
    waitForAction(panel, 1);
    f.turn();
    ASSERT_EQ(f.host().virtualDrives().size(), 1u);
    EXPECT_EQ(text(&panel, "tessarine-drive-1-name"), "mid2coco_psg_35ss.dmk");
    // One alert for one insert, even though the row has also been refreshed by a turn since then.
    ASSERT_EQ(prompts->alerts.size(), 1);
    EXPECT_EQ(prompts->alerts[0].title, "TS1 serves a DMK image unconverted");
    EXPECT_TRUE(prompts->alerts[0].message.startsWith(
        QString::fromUtf8("\u201Cmid2coco_psg_35ss.dmk\u201D is a DMK")))
        << prompts->alerts[0].message.toStdString();
    {
        // The fake only records the request, so the real message box is built from it to check
        // that this text can be drawn. It has no parent, which leaves the unique_ptr as its owner.
        std::unique_ptr<QMessageBox> box(makeAlertBox(nullptr, prompts->alerts[0]));
        viewTest::present(box.get());
        viewTest::expectDrawn(box.get());
        viewTest::screenshot(box.get(), "drives-container-alert");
    }

    // The raw image takes the place of the container in the same drive. No alert answer is queued
    // for it, and the count below stays at the 1 from the container.
    prompts->fileAnswers << writeImage(folder, "work.dsk");
    viewTest::find<QPushButton>(&panel, "tessarine-drive-1-choose")->click();
    waitForAction(panel, 1);
    f.turn();
    EXPECT_EQ(text(&panel, "tessarine-drive-1-name"), "work.dsk");
    EXPECT_EQ(prompts->alerts.size(), 1);
}
