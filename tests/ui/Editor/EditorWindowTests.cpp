// The editor window, its sheets and the coordinator, offscreen, on served drives.
#include "EditorWindowSupport.h"

#include "Drivers/UserDefaults.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/DiskEditorFileTable.h"
#include "ui/Editor/DiskEditorInformationSheet.h"
#include "ui/Editor/DiskEditorMoveSheet.h"
#include "ui/Editor/DiskImageEditorView.h"
#include "ui/Kit/Appearance.h"

#include "OccupiedWorkPool.h"
#include "editor/DiskEditorIO.h"
#include "platform/OffThread.h"
#include "ui/Kit/ItemIdentifier.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace editorWindowTest;
using namespace editortest;

namespace {

// Works the disk image editor through its widgets and checks what the window, the model, the
// prompts and the drive's lease report afterwards. A test serves an image as drive 0 and asks the
// fixture's coordinator to edit it; the coordinator's questions are answered from queues, so an
// answer must be queued before the action that asks. Work on the image finishes later through the
// event loop, so tests settle or wait on a condition before they read results. The writable check
// accepts every image and is in place for the whole run of a test.
bool writableForTests(const QByteArray&) {
    return true;
}

// Holds the prompts and the coordinator for one test. A test's ServedDrive is a local variable, so
// it is already destroyed when TearDown runs; its destructor has by then cut the editor host off
// from the document host.
class EditorWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { DiskEditorIO::setWritableCheck(&writableForTests); }
    // The order matters: the editor closes while the coordinator still exists, then pending events
    // run, then the worker pool empties, and only then is the writable check taken out. The
    // members of the fixture are destroyed after this method returns.
    void TearDown() override {
        if (coordinator().editor()) {
            // An answer nobody asks for stays in the queue and goes away with the fixture.
            prompts->alertAnswers << 1; // "Discard Changes" when asked
            coordinator().windowShouldClose();
            // Closing finishes through the event loop, so the editor may still be there when
            // windowShouldClose returns.
            waitUntil([] { return coordinator().editor() == nullptr; });
        }
        viewTest::settle();
        // Blocks until the pool's threads have no jobs left, so no job from this test runs on
        // after the check is removed or into the next test.
        platform::WorkPool::editor().threads().waitForDone();
        DiskEditorIO::setWritableCheck(nullptr);
    }

    QString labelText(QWidget* root, const QString& name) {
        return viewTest::find<QLabel>(root, name)->text();
    }
    bool enabled(QWidget* root, const QString& name) {
        return viewTest::find<QWidget>(root, name)->isEnabled();
    }
    // A disabled button ignores click() without a word, so the enabled check turns a press that
    // would do nothing into a failure. The assertions return from this helper only: after a
    // failure the calling test goes on with its next line.
    void click(QWidget* root, const QString& name) {
        auto* button = viewTest::find<QAbstractButton>(root, name);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }
    // Settles first because a sheet may open through the event loop. A closed sheet can remain a
    // child of the window under the same name, so only a visible one counts. Returns null with a
    // failure already recorded; callers assert on the result before using it.
    template <typename Sheet = QDialog> Sheet* sheet(QWidget* window, const QString& name) {
        viewTest::settle();
        for (Sheet* candidate : window->findChildren<Sheet*>(name))
            if (candidate->isVisible())
                return candidate;
        ADD_FAILURE() << "no sheet " << name.toStdString();
        return nullptr;
    }
    // The model selects by path, so names are looked up among the entries of the folder now open.
    // A name that is not there is skipped without a failure, and if none is found the selection
    // becomes empty.
    void selectNamed(DiskImageEditorModel* model, const QStringList& names) {
        QSet<QString> paths;
        for (const QString& name : names)
            if (const DiskEditorEntry* entry = entryNamed(*model, name))
                paths.insert(entry->path);
        model->setSelection(paths);
        viewTest::settle();
    }

    // Constructing this registers it as the running set of windows, which is what coordinator()
    // returns. It must therefore live as long as the whole test, TearDown included.
    EditorWindows windows;
    FakeViewContext& prompts = windows.prompts;
};

// Builds the OS-9 image most tests here use. Its root has five entries, the folders CMDS and EMPTY
// and the files one, two and three; shell lies inside CMDS. The expected footer count and the two
// rows of the move sheet depend on this layout, so a change here changes those numbers.
QByteArray rootFilesOs9() {
    volumes::Os9Builder b(630);
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    b.addFile(cmds, "shell", volumes::Bytes(600, 's'));
    b.addDirectory(b.root(), "EMPTY");
    for (const char* name : {"one", "two", "three"})
        b.addFile(b.root(), name, volumes::Bytes(300, 'r'));
    return asData(b.bytes());
}

} // namespace

// The editor's texts, table and buttons grow with Bigger Text, like every other window.
TEST_F(EditorWindowTest, TextsGrowWithTheInterfaceTextSize) {
    ServedDrive served(rootFilesOs9(), "Tools.dsk");
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    const QStringList names{editorId::nameTitle, editorId::path, editorId::footer, editorId::files,
                            editorId::apply};
    // Sizes are kept in the order of names, so the same index pairs each widget with its earlier
    // size after the scale changes.
    QList<int> normal;
    for (const QString& name : names)
        normal << viewTest::find<QWidget>(window, name)->font().pixelSize();
    auto* table = viewTest::find<DiskEditorFileTable>(window, editorId::files);
    DiskEditorFileTableModel* rows = table->rowsModel();
    // Column 1 supplies its own font through the model's FontRole, so checking the table widget's
    // font would not show whether this column grows. The lambda asks again at each call and so
    // sees the size in force at that moment.
    auto sizeCellFont = [&] {
        return rows->data(rows->index(0, 1), Qt::FontRole).value<QFont>().pixelSize();
    };
    const int normalSizeFont = sizeCellFont();
    const int normalRow = table->verticalHeader()->defaultSectionSize();
    viewTest::screenshot(window, "editor-text-normal");

    // The palette belongs to the whole application, so the current one is saved and put back;
    // otherwise later checks and tests would run in dark colours.
    const QPalette light = QApplication::palette();
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    viewTest::expectReadable(window, "after switching to dark");
    viewTest::screenshot(window, "editor-text-normal-dark");
    QApplication::setPalette(light);
    viewTest::settle();
    viewTest::expectReadable(window, "after switching back to light");

    // Changes the setting while the window is open: the widgets already on screen must follow it
    // without being opened again.
    prompts.context().defaults()->setUITextScale(1.45);
    viewTest::settle();
    for (int index = 0; index < names.size(); ++index)
        EXPECT_GT(viewTest::find<QWidget>(window, names[index])->font().pixelSize(), normal[index])
            << names[index].toStdString();
    EXPECT_GT(sizeCellFont(), normalSizeFont) << "the Size column's own font";
    EXPECT_GT(table->verticalHeader()->defaultSectionSize(), normalRow);
    // Taken after the scale change, so the titles are measured in the enlarged header font.
    const QFontMetrics header(table->horizontalHeader()->font());
    // Each column has to pass two checks: at least the width the model computes for its title at
    // the same 1.45, and strictly more than the bare text of the title.
    for (int column = 0; column < rows->columnCount(); ++column) {
        const int width = table->horizontalHeader()->sectionSize(column);
        const QString title = rows->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The last column also takes the width the others leave.
        EXPECT_GE(width, DiskEditorFileTableModel::columnWidth(title, true, 1.45)) << title.toStdString();
        EXPECT_GT(width, header.horizontalAdvance(title)) << title.toStdString() << " is not cut";
    }
    viewTest::present(window, QSize(1200, 800));
    viewTest::screenshot(window, "editor-text-bigger");
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    viewTest::screenshot(window, "editor-text-bigger-dark");
    QApplication::setPalette(light);
    viewTest::settle();

    prompts.context().defaults()->setUITextScale(1.8);
    viewTest::settle();
    // The returned number must be above 5, so the check cannot pass on a window where hardly any
    // text was looked at.
    EXPECT_GT(viewTest::expectTextsAtScale(window, 1.8, "at 1.8"), 5);
    prompts.context().defaults()->setUITextScale(1.0);
    viewTest::settle();
}

// Runs through two disks in one test. The OS-9 disk offers New Folder and shows six columns; the
// Disk BASIC disk has no folders to make and shows four. The coordinator holds one editor, so the
// first has to be closed completely before the second disk is opened.
TEST_F(EditorWindowTest, HeaderFooterAndActionsOnOs9AndDiskBasic) {
    ServedDrive served(rootFilesOs9(), "Tools.dsk");
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Disk Image Editor — Tools.dsk"));
    EXPECT_EQ(labelText(window, editorId::path), QStringLiteral("/"));
    EXPECT_EQ(labelText(window, editorId::context), QStringLiteral("TS0 · Guest disk access suspended"));
    // At the root there is no parent folder, and nothing has been visited yet to go back to.
    EXPECT_FALSE(enabled(window, editorId::up));
    EXPECT_FALSE(enabled(window, editorId::back));
    EXPECT_TRUE(enabled(window, editorId::newFolder));
    EXPECT_FALSE(enabled(window, editorId::apply));
    // Two folders and three files make 5; the file inside CMDS is not counted.
    EXPECT_EQ(labelText(window, editorId::footer), QStringLiteral("OS-9 RBF · 5 entries"));
    EXPECT_FALSE(viewTest::find<QWidget>(window, editorId::volume)->isVisible()) << "one volume: no picker";
    EXPECT_EQ(viewTest::find<DiskEditorFileTable>(window, editorId::files)->rowsModel()->columnCount(), 6);
    // Export and Move stay off when the selection holds no file, although two entries are
    // selected. Selecting the file one turns Export on.
    selectNamed(coordinator().editor(), {QStringLiteral("CMDS"), QStringLiteral("EMPTY")});
    EXPECT_FALSE(enabled(window, editorId::exportAction)) << "folders only";
    EXPECT_FALSE(enabled(window, editorId::move));
    selectNamed(coordinator().editor(), {QStringLiteral("one")});
    EXPECT_TRUE(enabled(window, editorId::exportAction));
    EXPECT_TRUE(enabled(window, editorId::info));
    viewTest::screenshot(window, "editor-os9");

    // Entering EMPTY gives the window both a parent to go up to and a place to go back to. It also
    // shows that a folder without entries is listed as 0 entries and is not an error.
    coordinator().editor()->navigate(QStringLiteral("EMPTY"), true);
    settleModel(coordinator().editor());
    EXPECT_EQ(labelText(window, editorId::footer), QStringLiteral("OS-9 RBF · 0 entries"));
    EXPECT_EQ(labelText(window, editorId::path), QStringLiteral("/EMPTY"));
    EXPECT_TRUE(enabled(window, editorId::back));
    EXPECT_TRUE(enabled(window, editorId::up));
    // Nothing was edited, so no answer is queued for a question about unsaved changes. The drive
    // must be free again once the editor is gone.
    click(window, editorId::close);
    ASSERT_TRUE(waitUntil([] { return coordinator().editor() == nullptr; }));
    EXPECT_FALSE(served.drive()->isBeingEdited());

    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(20, 'h'));
    ServedDrive basic(asData(decb.bytes()), "Basic.dsk");
    window = openEditor(basic, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    EXPECT_FALSE(enabled(window, editorId::newFolder));
    // One file gives the singular word, unlike the 5 and 0 entries above.
    EXPECT_EQ(labelText(window, editorId::footer), QStringLiteral("Disk BASIC · 1 entry"));
    EXPECT_EQ(viewTest::find<DiskEditorFileTable>(window, editorId::files)->rowsModel()->columnCount(), 4);
    viewTest::screenshot(window, "editor-decb");
}

// Covers the two states in which quitting is refused, an editor still opening and an editor open,
// and then the state in which it is allowed. Each refusal shows an alert, so an answer is queued
// before each.
TEST_F(EditorWindowTest, TheCoordinatorOpensOnceAndRefusesToQuit) {
    ServedDrive served(rootFilesOs9());
    prompts->alertAnswers << 0;
    {
        // Still opening (the working copy is made on the editor's pool, kept busy here): quitting is
        // refused, and a second Edit is ignored.
        OccupiedWorkPool busy(platform::WorkPool::editor());
        // Takes the answer queued before this block for the activity question. The pool is
        // occupied, so the opening cannot finish and the state stays put for the checks below.
        coordinator().edit(0, served.host);
        ASSERT_TRUE(coordinator().opening());
        ASSERT_FALSE(coordinator().window());
        prompts->alertAnswers << 0;
        EXPECT_FALSE(coordinator().prepareToQuit());
        EXPECT_EQ(prompts->alerts.last().message,
                  QStringLiteral("Finish opening the Disk Image Editor before quitting."));
        // The opening goes on to its end only after this block, when the occupied pool is
        // released.
        coordinator().edit(0, served.host);
    }
    ASSERT_TRUE(waitUntil([] { return coordinator().window() != nullptr; }));
    // With the window open, another Edit must neither ask again nor take a second lease, so both
    // the number of alerts and the lease count are compared.
    const qsizetype asked = prompts->alerts.size();
    coordinator().edit(0, served.host);
    EXPECT_EQ(prompts->alerts.size(), asked) << "no second activity alert";
    EXPECT_EQ(served.host->leaseCount(), 1);

    prompts->alertAnswers << 0;
    EXPECT_FALSE(coordinator().prepareToQuit());
    EXPECT_EQ(prompts->alerts.last().title, QStringLiteral("Finish disk editing before quitting"));
    EXPECT_EQ(prompts->alerts.last().buttons, QStringList{QStringLiteral("Return to Editor")});
    EXPECT_TRUE(
        prompts->alerts.last().message.startsWith(QStringLiteral("Apply your edits, save an edited copy")));

    // The close button asks the model; the window goes only when it has finished.
    DiskImageEditorWindow* window = coordinator().window();
    window->close();
    ASSERT_TRUE(waitUntil([] { return coordinator().window() == nullptr; }));
    EXPECT_EQ(served.host->leaseCount(), 0);
    // No editor and no opening are left, so quitting is allowed.
    EXPECT_TRUE(coordinator().prepareToQuit());
}

// The only alert is the question itself. Cancel must leave no window, no lease and nothing that
// would hold up quitting.
TEST_F(EditorWindowTest, CancellingTheActivityQuestionOpensNothingQuietly) {
    ServedDrive served(rootFilesOs9());
    prompts->alertAnswers << 1; // "Cancel"
    coordinator().edit(0, served.host);
    // Waits for the opening to end and not for a window, since none will appear.
    ASSERT_TRUE(waitUntil([] { return !coordinator().opening(); }));
    EXPECT_EQ(prompts->alerts.size(), 1) << "no error alert after Cancel";
    EXPECT_EQ(coordinator().window(), nullptr);
    EXPECT_EQ(served.host->leaseCount(), 0);
    EXPECT_TRUE(coordinator().prepareToQuit());
}

TEST_F(EditorWindowTest, AnImageWithoutAVolumeEndsItsLease) {
    // 1024 bytes of one repeated value, in which the editor finds no volume to open.
    ServedDrive served(QByteArray(4 * 256, char(0xE5)));
    // The first answer accepts the activity question, the second dismisses the error alert that
    // follows it.
    prompts->alertAnswers << 0 << 0;
    coordinator().edit(0, served.host);
    ASSERT_TRUE(waitUntil([] { return !coordinator().opening(); }));
    EXPECT_EQ(coordinator().window(), nullptr);
    ASSERT_EQ(prompts->alerts.size(), 2);
    EXPECT_EQ(prompts->alerts.last().title, QStringLiteral("Cannot open Disk Image Editor"));
    EXPECT_FALSE(prompts->alerts.last().message.isEmpty());
    // The failed opening has to give its lease back, or the drive would stay marked as being
    // edited.
    EXPECT_EQ(served.host->leaseCount(), 0);
    EXPECT_FALSE(served.drive()->isBeingEdited());
}

// Opens the sheet three times: on a folder, left by Cancel; on the same folder, left by Esc; and
// on a file, saved. After each Info click the model is allowed to settle first, because the sheet
// needs the information the model holds.
TEST_F(EditorWindowTest, InformationSheet) {
    ServedDrive served(rootFilesOs9());
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    DiskImageEditorModel* model = coordinator().editor();

    selectNamed(model, {QStringLiteral("CMDS")});
    click(window, editorId::info);
    settleModel(model);
    auto* folderSheet = sheet<DiskEditorInformationSheet>(window, editorId::infoSheet);
    ASSERT_TRUE(folderSheet);
    EXPECT_FALSE(enabled(folderSheet, editorId::infoSave)) << "a folder's sheet starts unchanged";
    EXPECT_EQ(labelText(folderSheet, editorId::infoDirectory), QStringLiteral("Directory"));
    click(folderSheet, editorId::infoCancel);
    EXPECT_FALSE(model->information());
    viewTest::settle();
    // Esc closes the sheet as Cancel does.
    click(window, editorId::info);
    settleModel(model);
    ASSERT_TRUE(model->information());
    auto* escaped = sheet<DiskEditorInformationSheet>(window, editorId::infoSheet);
    ASSERT_TRUE(escaped);
    QTest::keyClick(escaped, Qt::Key_Escape);
    settleModel(model);
    EXPECT_FALSE(model->information());
    viewTest::settle();

    // The selection decides what the sheet shows, so it moves to a file before the third opening.
    selectNamed(model, {QStringLiteral("one")});
    click(window, editorId::info);
    settleModel(model);
    auto* fileSheet = sheet<DiskEditorInformationSheet>(window, editorId::infoSheet);
    ASSERT_TRUE(fileSheet);
    auto* group = viewTest::find<QLineEdit>(fileSheet, editorId::infoOwnerGroup);
    auto* user = viewTest::find<QLineEdit>(fileSheet, editorId::infoOwnerUser);
    // The owner ID joins the two numbers as group × 256 + user: 1 × 256 + 12 = 268.
    group->setText(QStringLiteral("1"));
    user->setText(QStringLiteral("12"));
    EXPECT_EQ(labelText(fileSheet, editorId::infoOwnerId), QStringLiteral("Owner ID: 268"));
    EXPECT_TRUE(enabled(fileSheet, editorId::infoSave));
    // Digits only: +1 is refused although it is a number, which blocks Save and shows the
    // validation text.
    user->setText(QStringLiteral("+1"));
    EXPECT_FALSE(enabled(fileSheet, editorId::infoSave));
    EXPECT_FALSE(viewTest::find<QLabel>(fileSheet, editorId::infoValidation)->isHidden());
    // Leading zeros are accepted, and 007 is stored as 7, as the owner check after saving shows.
    user->setText(QStringLiteral("007"));
    EXPECT_TRUE(viewTest::find<QLabel>(fileSheet, editorId::infoValidation)->isHidden());
    viewTest::find<QCheckBox>(fileSheet, editorId::infoPublicWrite)->toggle();
    viewTest::screenshot(fileSheet, "editor-information-sheet");
    click(fileSheet, editorId::infoSave);
    settleModel(model);
    EXPECT_FALSE(model->information());
    // The entry is looked up again after the save, because a pointer found earlier points into the
    // model's former list of contents.
    EXPECT_EQ(entryNamed(*model, QStringLiteral("one"))->owner, 7);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("one"))->group, 1);
}

// Moves three root files into CMDS. The sheet browses folders by itself: opening one there changes
// the destination, while the window stays in the folder the files come from.
TEST_F(EditorWindowTest, MoveSheet) {
    ServedDrive served(rootFilesOs9());
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    DiskImageEditorModel* model = coordinator().editor();
    selectNamed(model, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    click(window, editorId::move);
    auto* move = sheet<DiskEditorMoveSheet>(window, editorId::moveSheet);
    ASSERT_TRUE(move);
    EXPECT_EQ(labelText(move, editorId::moveTitle), QStringLiteral("Move 3 files"));
    // The folder list arrives after the sheet is visible, so counting rows before loading ends
    // could see an unfinished list.
    ASSERT_TRUE(waitUntil([move] { return !move->loading(); }));
    // The sheet starts in the folder the files are already in, where a move would change nothing,
    // so Move is off. Up is off because that folder is the root.
    EXPECT_FALSE(enabled(move, editorId::moveConfirm)) << "the source folder";
    EXPECT_FALSE(enabled(move, editorId::moveUp));
    auto* folders = viewTest::find<QListWidget>(move, editorId::moveFolders);
    // The root has five entries, but the three files are left out, which leaves CMDS and EMPTY.
    ASSERT_EQ(folders->count(), 2) << "folders only";
    // Assistive software reads the folder names and the destination, not identifiers or tooltips.
    for (int row = 0; row < folders->count(); ++row) {
        EXPECT_EQ(folders->item(row)->data(Qt::AccessibleTextRole).toString(), folders->item(row)->text());
        // Each row is identified by its folder's path, where assistive software does not read it.
        EXPECT_EQ(folders->item(row)->data(Qt::AccessibleDescriptionRole), QVariant());
        const QString identifier = folders->item(row)->data(itemIdentifierRole).toString();
        EXPECT_EQ(identifier, "disk-editor-move-folder-" + folders->item(row)->data(Qt::UserRole).toString());
        EXPECT_TRUE(identifier.endsWith(folders->item(row)->text())) << identifier.toStdString();
    }
    EXPECT_EQ(viewTest::find<QLabel>(move, "disk-editor-move-path")->accessibleName(),
              QStringLiteral("Destination folder /"));
    EXPECT_EQ(viewTest::find<DiskEditorFileTable>(window, "disk-editor-files")->accessibleName(),
              QStringLiteral("Files"));
    viewTest::screenshot(move, "editor-move-sheet");
    // Row 0 is CMDS, as the path checked after opening it confirms.
    folders->setCurrentRow(0);
    click(move, editorId::moveOpen);
    ASSERT_TRUE(waitUntil([move] { return !move->loading(); }));
    EXPECT_EQ(labelText(move, editorId::movePath), QStringLiteral("/CMDS"));
    EXPECT_EQ(viewTest::find<QLabel>(move, editorId::movePath)->accessibleName(),
              QStringLiteral("Destination folder /CMDS"));
    // The destination now differs from the source folder, so the button is enabled; click fails if
    // it is not.
    click(move, editorId::moveConfirm);
    settleModel(model);
    EXPECT_FALSE(model->moving());
    EXPECT_EQ(model->notice(), QStringLiteral("Moved 3 files to /CMDS. Undo is available."));
    EXPECT_EQ(labelText(window, editorId::notice),
              QStringLiteral("Moved 3 files to /CMDS. Undo is available."));
}

// Takes a fixture image through import, rename, new folder, delete and apply, and then reads the
// result from disk. Each step relies on the entry the one before it left, so a missing entry stops
// the test and prints the model's error.
TEST_F(EditorWindowTest, TheWholeRoadOnARealImage) {
    const QByteArray fixture = fileBytes(QStringLiteral(TESSARINE_FIXTURES "/os9/sdccmdr_os9_80ds.dsk"));
    ASSERT_FALSE(fixture.isEmpty());
    ServedDrive served(fixture, "sdccmdr.dsk");
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    DiskImageEditorModel* model = coordinator().editor();

    // Import one host file.
    const std::string imported = served.folder.write("notes.txt", std::string("hello from the host\n"));
    // The answer to the file question that Import asks; it must be queued before the click.
    prompts->filesAnswers << QStringList{QString::fromStdString(imported)};
    click(window, editorId::importAction);
    QDialog* importSheet = sheet(window, editorId::importSheet);
    ASSERT_TRUE(importSheet);
    viewTest::screenshot(importSheet, "editor-import-sheet");
    click(importSheet, editorId::importConfirm);
    settleModel(model);
    ASSERT_TRUE(entryNamed(*model, QStringLiteral("notes.txt")))
        << model->error().value_or(QString()).toStdString();

    // Rename it.
    selectNamed(model, {QStringLiteral("notes.txt")});
    click(window, editorId::rename);
    QDialog* nameSheet = sheet(window, editorId::nameSheet);
    ASSERT_TRUE(nameSheet);
    viewTest::find<QLineEdit>(nameSheet, editorId::name)->setText(QStringLiteral("readme.txt"));
    viewTest::screenshot(nameSheet, "editor-name-sheet");
    click(nameSheet, editorId::nameConfirm);
    settleModel(model);
    ASSERT_TRUE(entryNamed(*model, QStringLiteral("readme.txt")))
        << model->error().value_or(QString()).toStdString();

    // A new folder.
    click(window, editorId::newFolder);
    nameSheet = sheet(window, editorId::nameSheet);
    ASSERT_TRUE(nameSheet);
    viewTest::find<QLineEdit>(nameSheet, editorId::name)->setText(QStringLiteral("SAVES"));
    click(nameSheet, editorId::nameConfirm);
    settleModel(model);
    ASSERT_TRUE(entryNamed(*model, QStringLiteral("SAVES")))
        << model->error().value_or(QString()).toStdString();

    // Delete the renamed file.
    selectNamed(model, {QStringLiteral("readme.txt")});
    // Confirms the deletion. The imported file is gone from the listing afterwards, and SAVES is
    // the new entry that remains to be found in the written image.
    prompts->alertAnswers << 0;
    click(window, editorId::deleteAction);
    settleModel(model);
    EXPECT_FALSE(entryNamed(*model, QStringLiteral("readme.txt")));
    EXPECT_TRUE(enabled(window, editorId::undo));
    EXPECT_TRUE(viewTest::find<QLabel>(window, editorId::unapplied)->isVisible());
    viewTest::screenshot(window, "editor-os9-edited");

    // Apply: the file on disk holds the edited image and validates.
    prompts->alertAnswers << 0;
    click(window, editorId::apply);
    // Applying also closes the editor, so its absence marks the end of the work.
    ASSERT_TRUE(waitUntil([] { return coordinator().editor() == nullptr; }));
    EXPECT_EQ(prompts->alerts.last().title, QStringLiteral("Apply edits to the Tessarine disk?"));
    // Read from the served path and not from the model, so the comparison shows what really
    // reached the disk.
    const QByteArray written = fileBytes(QString::fromStdString(served.path));
    EXPECT_NE(written, fixture);
    // A new store opens the written bytes with no help from the closed editor: SAVES is found only
    // if the edit was stored in a readable volume.
    const auto store = DiskImageEditorStore::create(written, std::nullopt);
    const DiskEditorContents root = store->contentsNow(QString());
    EXPECT_TRUE(std::any_of(root.entries.begin(), root.entries.end(), [](const DiskEditorEntry& e) {
        return e.name == QLatin1String("SAVES") && e.directory;
    }));
    EXPECT_FALSE(served.drive()->isBeingEdited());
}

// An image of several volumes shows the picker with its visible "Volume" title, which a screen reader
// reads as the picker's label.
TEST_F(EditorWindowTest, TheVolumePickerIsTitledVolume) {
    volumes::Os9Builder os9(630);
    os9.addFile(os9.root(), "one", volumes::Bytes(300, 'o'));
    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(500, 'h'), 0, 255);
    // The Disk BASIC image is appended directly to the OS-9 one, so a single file holds two
    // volumes and the picker has something to choose from.
    volumes::Bytes image = os9.bytes();
    image.insert(image.end(), decb.bytes().begin(), decb.bytes().end());
    ServedDrive served(asData(image));
    DiskImageEditorWindow* window = openEditor(served, *prompts);
    ASSERT_TRUE(window);
    viewTest::present(window, QSize(1050, 700));
    auto* picker = viewTest::find<QComboBox>(window, editorId::volume);
    auto* title = viewTest::find<QLabel>(window, editorId::volumeTitle);
    ASSERT_TRUE(picker && title);
    ASSERT_GE(picker->count(), 2);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), QStringLiteral("Volume"));
    // Both points are mapped into window coordinates: the right edge of the title must lie left of
    // the picker's left edge.
    EXPECT_LT(title->mapTo(window, QPoint(title->width(), 0)).x(), picker->mapTo(window, QPoint(0, 0)).x());
    // Asks the accessibility interface which objects label the picker. The list must hold exactly
    // one name, so a missing label and a second one both fail.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(reader, nullptr);
    QStringList labels;
    for (const auto& [other, relation] : reader->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Volume")});
    viewTest::screenshot(window, "editor-volume-picker");
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    viewTest::screenshot(window, "editor-volume-picker-dark");
    // Puts light colours back for the whole application, since later tests share its palette.
    QApplication::setPalette(lightPalette());
}
