// The file table's drag and drop, offscreen, on a served drive: own drops move, foreign drops of
// host files propose an import, and files dragged out are written off the main thread from the
// editor's working copy before the drag begins.
#include "EditorWindowSupport.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/DiskEditorDragFiles.h"
#include "ui/Editor/DiskEditorFileTable.h"
#include "ui/Editor/DiskImageEditorView.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/DiskEditorIO.h"
#include "platform/OffThread.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace editorWindowTest;
using namespace editortest;

namespace {

// Answers yes for every path, so the tests do not depend on the writable check that DiskEditorIO
// would otherwise make.
bool writableForTests(const QByteArray&) {
    return true;
}

// Opens one editor per test on a served drive and guarantees that it is gone afterwards. The
// coordinator, the worker pool and the writable check outlive a single test, so anything left in
// them would leak into the next one.
class FileTableTest : public ::testing::Test {
  protected:
    void SetUp() override { DiskEditorIO::setWritableCheck(&writableForTests); }
    // The order counts: close the editor, let the event loop settle, wait for the workers, and
    // only then remove the writable check, which running work could still call. The alert answer
    // is queued before closing, because the close may ask and nobody is there to reply.
    void TearDown() override {
        if (coordinator().editor()) {
            prompts->alertAnswers << 1;
            coordinator().windowShouldClose();
            EXPECT_TRUE(waitUntil([] { return coordinator().editor() == nullptr; }))
                << "the editor did not close";
        }
        viewTest::settle();
        // The limit is three minutes, so stuck work fails the test instead of hanging the run.
        EXPECT_TRUE(platform::WorkPool::editor().threads().waitForDone(180000))
            << "the editor's work did not end";
        DiskEditorIO::setWritableCheck(nullptr);
    }

    // Returns null when the editor did not open or has no file table, so callers assert on the
    // result first. The window is shown at a fixed size because the drop tests depend on the
    // positions of rows and on free space below them.
    DiskEditorFileTable* open(ServedDrive& served) {
        DiskImageEditorWindow* window = openEditor(served, *prompts);
        if (!window)
            return nullptr;
        viewTest::present(window, QSize(1050, 700));
        return viewTest::find<DiskEditorFileTable>(window, editorId::files);
    }
    // Searches the rows in their displayed order, so the result is valid until the table is sorted
    // or reloaded. It gives -1 when the name is absent.
    int rowNamed(DiskEditorFileTable* table, const QString& name) {
        for (int row = 0; row < table->rowsModel()->rows().size(); ++row)
            if (table->rowsModel()->rows()[row].name == name)
                return row;
        return -1;
    }
    // The drag of `rows` once its files are written, as the table starts it.
    std::unique_ptr<DiskEditorDragFiles> dragOf(DiskEditorFileTable* table, QList<int> rows) {
        // Runs the event loop until the coroutine has finished, so a test can treat the
        // asynchronous preparation as a plain call.
        return QCoro::waitFor(table->dragData(std::move(rows)));
    }
    // The centre of the row's first cell, in viewport coordinates.
    QPoint pointOf(DiskEditorFileTable* table, int row) {
        return table->visualRect(table->rowsModel()->index(row, 0)).center();
    }

    EditorWindows windows;
    // Refers into the member above, so it must be declared after it.
    FakeViewContext& prompts = windows.prompts;
};

// An OS-9 volume with the folder CMDS, which holds "shell", and the files "one" and "two" beside
// it in the root. That gives a drop both a folder and a file to land on.
QByteArray filesAndFolders() {
    volumes::Os9Builder b(630);
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    b.addFile(cmds, "shell", volumes::Bytes(600, 's'));
    for (const char* name : {"one", "two"})
        b.addFile(b.root(), name, volumes::Bytes(300, name[0]));
    return asData(b.bytes());
}

} // namespace

TEST_F(FileTableTest, OwnDropsMoveOntoFoldersOnly) {
    ServedDrive served(filesAndFolders());
    DiskEditorFileTable* table = open(served);
    ASSERT_TRUE(table);
    DiskImageEditorModel* model = coordinator().editor();
    const int one = rowNamed(table, QStringLiteral("one"));
    const int two = rowNamed(table, QStringLiteral("two"));
    const int cmds = rowNamed(table, QStringLiteral("CMDS"));
    // Two files are dragged so that their order can be changed further down; with a single file,
    // reversing the list would change nothing.
    std::unique_ptr<DiskEditorDragFiles> data = dragOf(table, {two, one});
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(QString(DiskEditorDragPayload::kMimeType)));

    EXPECT_EQ(table->validateDrop(data.get(), table, pointOf(table, one)), Qt::IgnoreAction) << "onto a file";
    // Two pixels above the bottom edge there is no row, so the target is the folder being shown.
    // The files already lie there, so there is nothing to move.
    EXPECT_EQ(table->validateDrop(data.get(), table, QPoint(5, table->viewport()->height() - 2)),
              Qt::IgnoreAction)
        << "below the rows: the source folder";
    // The target is the same folder that is accepted below, so the refusal comes from the drag
    // source alone: the payload counts as a move only when this table started the drag.
    EXPECT_EQ(table->validateDrop(data.get(), nullptr, pointOf(table, cmds)), Qt::IgnoreAction)
        << "another source with the internal payload";

    // A payload whose files were reordered is refused without a word.
    const DiskEditorDragPayload kept =
        *DiskEditorDragPayload::decoded(data->data(QString(DiskEditorDragPayload::kMimeType)));
    DiskEditorDragPayload reordered = kept;
    std::reverse(reordered.files.begin(), reordered.files.end());
    QMimeData forged;
    forged.setData(QString(DiskEditorDragPayload::kMimeType), reordered.encoded());
    EXPECT_FALSE(table->acceptDrop(&forged, table, pointOf(table, cmds)));
    EXPECT_EQ(model->error(), std::nullopt);

    EXPECT_EQ(table->validateDrop(data.get(), table, pointOf(table, cmds)), Qt::MoveAction);
    EXPECT_TRUE(table->acceptDrop(data.get(), table, pointOf(table, cmds)));
    // The move finishes after acceptDrop has returned, so the model has to settle before its
    // notice is read.
    settleModel(model);
    EXPECT_EQ(model->notice(), QStringLiteral("Moved 2 files to /CMDS. Undo is available."));
    table->endDrag();
}

TEST_F(FileTableTest, ForeignDropsOfHostFilesProposeAnImport) {
    ServedDrive served(filesAndFolders());
    DiskEditorFileTable* table = open(served);
    ASSERT_TRUE(table);
    DiskImageEditorModel* model = coordinator().editor();
    const QString a = QString::fromStdString(served.folder.write("a.txt", std::string("a")));
    const QString b = QString::fromStdString(served.folder.write("b.txt", std::string("b")));

    // One local file and one web address. Hovering still shows a copy, but the drop is refused as
    // a whole: the local file is not imported by itself.
    QMimeData web;
    web.setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("http://example.com/x.dsk"))});
    EXPECT_EQ(table->validateDrop(&web, nullptr, QPoint(5, 5)), Qt::CopyAction);
    EXPECT_FALSE(table->acceptDrop(&web, nullptr, QPoint(5, 5)));
    EXPECT_FALSE(model->importing());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    EXPECT_TRUE(table->acceptDrop(&files, nullptr, QPoint(5, 5)));
    ASSERT_TRUE(model->importing());
    EXPECT_EQ(model->importing()->urls.size(), 2);
    // Withdraws the proposal so that the editor is closed without an open import.
    model->setImporting(std::nullopt);
}

TEST_F(FileTableTest, FilesDraggedOutAreWrittenBeforeTheDragBegins) {
    // The middle file is larger than any file the editor exports (16 MiB).
    volumes::Os9Builder b(70000, 1);
    b.addFile(b.root(), "a_first", volumes::Bytes(700, 'a'));
    // 16 MiB is 16 x 1024 x 1024 = 16777216 bytes, so this file is over the limit by a single
    // byte. It lies between two small files to show that the drag goes on after leaving one out.
    b.addFile(b.root(), "b_big", volumes::Bytes(16777217, 'b'));
    b.addFile(b.root(), "c_last", volumes::Bytes(900, 'c'));
    ServedDrive served(asData(b.bytes()));
    DiskEditorFileTable* table = open(served);
    ASSERT_TRUE(table);
    DiskImageEditorModel* model = coordinator().editor();
    const DiskEditorEntry* first = entryNamed(*model, QStringLiteral("a_first"));
    ASSERT_TRUE(first);

    // The files are written as a unit of the editor's work: no edit and no second drag meanwhile.
    QCoro::Task<std::unique_ptr<DiskEditorDragFiles>> preparing = table->dragData({0, 1, 2});
    // The task has already started when dragData returns, so the model is busy before anything is
    // waited for.
    EXPECT_TRUE(model->busy());
    EXPECT_FALSE(dragOf(table, {0})) << "a second drag while the first one's files are written";
    // Asks for a deletion during the writing. Were it carried out, the working copy would change
    // under the drag; the check after the wait shows that the entry is still there.
    model->change(DiskImageEditorStoreChange::Delete{{*first}});
    std::unique_ptr<DiskEditorDragFiles> data = QCoro::waitFor(std::move(preparing));
    ASSERT_TRUE(data);
    EXPECT_TRUE(entryNamed(*model, QStringLiteral("a_first"))) << "the edit made while busy was dropped";

    // Every file the drag offers is there before any receiver asks for it; the file over 16 MiB is
    // left out, and the window says why.
    const QList<QUrl> urls = data->urls();
    // The indexes below need exactly two entries. They keep the order of the rows, with the gap
    // closed.
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].fileName(), QStringLiteral("a_first"));
    EXPECT_EQ(urls[1].fileName(), QStringLiteral("c_last"));
    EXPECT_EQ(fileBytes(urls[0].toLocalFile()), QByteArray(700, 'a'));
    EXPECT_EQ(fileBytes(urls[1].toLocalFile()), QByteArray(900, 'c'));
    const QString folder = QFileInfo(urls[0].toLocalFile()).absolutePath();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("b_big"))));
    // The files lie in a folder inside the drag's own folder, so that one is two levels above a
    // file. It is the one whose permissions and removal are checked.
    const QString dragFolder = QFileInfo(folder).absolutePath();
    // In Qt's permission flags the mask 0x0077 covers read, write and execute for the group
    // (0x0070) and for others (0x0007). The owner's bits lie above it and are not tested.
    EXPECT_EQ(QFileInfo(dragFolder).permissions() & 0x0077, 0) << "private to the user";
    const QString said = model->error().value_or(QString());
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("\u201Cb_big\u201D could not be dragged out. ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("16 MiB"))) << said.toStdString();
    EXPECT_EQ(data->urls(), urls) << "the same files on every request";
    table->endDrag();

    // Closing the editor removes the private folder; a later request writes nothing more.
    prompts->alertAnswers << 1;
    coordinator().windowShouldClose();
    ASSERT_TRUE(waitUntil([] { return coordinator().editor() == nullptr; }));
    viewTest::settle();
    // Removing the folder may still be running on a worker after the editor has gone, so the pool
    // is drained before looking for it.
    platform::WorkPool::editor().threads().waitForDone();
    EXPECT_FALSE(QFileInfo::exists(dragFolder));
}
