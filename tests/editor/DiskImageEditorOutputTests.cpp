// The editor model's moves, drag payload, export, saved copy, apply and close, on real stores
// and the real served-drive host's guarded writes.
#include "EditorModelSupport.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/TessarineEditorHost.h"
#include "platform/OffThread.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace editortest;
namespace Change = DiskImageEditorStoreChange;

namespace {

// A companion with no session windows: the guarded writes protect only the editor's source.
class NoSessions : public DiskEditorCompanion {
  public:
    bool editorAvailable() const override { return true; }
    std::shared_ptr<DiskEditorUI> window(const DiskEditorDocument&) const override { return nullptr; }
    QList<QUrl> assignedURLs(const VirtualDrive*) const override { return {}; }
    void editorLeasesChanged() override {}
};

// The real host's writes, with the session calls recorded.
class RecordingHost : public TessarineEditorHost {
  public:
    RecordingHost()
        : TessarineEditorHost(std::make_shared<FunctionDiskEditorDocument>(nullptr),
                              std::make_shared<NoSessions>()) {}
    int cancelled = 0;
    int applied = 0;
    // Counting and returning at once lets a test's close() run to its end while showing that the
    // session was given up exactly as often as expected.
    QCoro::Task<> cancelDiskEditor(DiskEditorSession) override {
        ++cancelled;
        co_return;
    }
    // The count rises only when restartConfirmed is true, so a test that sees applied at 1 has
    // also shown that the confirmation reached the host.
    QCoro::Task<> applyDiskEditor(DiskEditorSession, QByteArray, bool restartConfirmed) override {
        if (restartConfirmed)
            ++applied;
        co_return;
    }
};

// OS-9: CMDS/ (shell, and PROG when asked), Prog and readme at the root.
QByteArray movesImage(bool clash) {
    volumes::Os9Builder b(630);
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    b.addFile(cmds, "shell", volumes::Bytes(600, 's'));
    if (clash)
        b.addFile(cmds, "PROG", volumes::Bytes(10, 'p'));
    // Each file has its own length and fill byte, so a later comparison with 500 'P' or 300 'r'
    // bytes shows which file was written, and that it was written whole.
    b.addFile(b.root(), "Prog", volumes::Bytes(500, 'P'));
    b.addFile(b.root(), "readme", volumes::Bytes(300, 'r'));
    return asData(b.bytes());
}

// Gives each test one host, one scripted UI and one finished counter. The models a test opens
// share all three, so the counts add up across models instead of starting again with each one.
class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override { application(); }
    // Waits for the editor pool to run dry while the fixture's members still exist. Work still
    // queued could otherwise outlive the temporary folder.
    void TearDown() override { platform::WorkPool::editor().threads().waitForDone(); }

    // The finish callback captures the fixture, so a model returned from here must not outlive the
    // test that opened it.
    std::unique_ptr<DiskImageEditorModel> open(const QByteArray& image) {
        auto model = modelOn(image, host);
        model->setUI(ui);
        model->onFinished = [this] { ++finished; };
        return model;
    }
    // Selection is by path, so each name is first looked up in the folder the model currently
    // lists. A name must be present there: entryNamed gives a null pointer for a missing one, and
    // the result is dereferenced.
    void select(DiskImageEditorModel& model, const QStringList& names) {
        QSet<QString> paths;
        for (const QString& name : names)
            paths.insert(entryNamed(model, name)->path);
        model.setSelection(paths);
    }
    QString folder(const char* name) {
        const QString path = QString::fromStdString(files.file(name));
        QDir().mkpath(path);
        return path;
    }

    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<ScriptedUI> ui = std::make_shared<ScriptedUI>();
    int finished = 0;
    TemporaryFolder files;
};

} // namespace

// Covers one move that succeeds and is undone, then one that clashes. In both, the image bytes are
// compared with a copy taken beforehand, which catches changes that a listing would not show.
TEST_F(OutputTest, MovesAreOneUndoStepAndNeverOverwrite) {
    auto model = open(movesImage(false));
    const QByteArray before = model->contents().bytes;
    select(*model, {QStringLiteral("Prog")});
    ASSERT_TRUE(model->canMove());
    // moveTo() only opens the request that moving() then holds; nothing in the image changes until
    // move() is given that request and a destination.
    model->moveTo();
    ASSERT_TRUE(model->moving());
    model->move(*model->moving(), QStringLiteral("CMDS"), std::nullopt);
    settle(*model);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->notice(), QStringLiteral("Moved 1 file to /CMDS. Undo is available."));
    EXPECT_FALSE(model->moving());
    // The model still lists the root, so the missing name shows that the file left its source
    // folder and was not merely copied.
    EXPECT_EQ(entryNamed(*model, QStringLiteral("Prog")), nullptr);
    model->undo();
    settle(*model);
    // One undo() must bring back every byte. A move recorded as several steps, such as an add and
    // a delete, would leave the image partly changed here.
    EXPECT_EQ(model->contents().bytes, before);

    auto clashing = open(movesImage(true));
    const QByteArray untouched = clashing->contents().bytes;
    // Only Prog clashes, with the PROG already in CMDS, so names are matched without regard to
    // letter case. readme could have moved, and the unchanged bytes below show that one clash
    // stops the whole batch.
    select(*clashing, {QStringLiteral("Prog"), QStringLiteral("readme")});
    clashing->moveTo();
    clashing->move(*clashing->moving(), QStringLiteral("CMDS"), std::nullopt);
    settle(*clashing);
    EXPECT_EQ(clashing->error(),
              QStringLiteral("The destination already contains Prog. Rename it or choose another "
                             "folder; moving never overwrites files."));
    EXPECT_EQ(clashing->contents().bytes, untouched);
    EXPECT_TRUE(clashing->moving()) << "the sheet stays open with the error";
}

TEST_F(OutputTest, StaleAndSameFolderMovesAreRefused) {
    auto model = open(movesImage(false));
    select(*model, {QStringLiteral("Prog")});
    // The request is copied out of the model so that it can be used again after the image changes,
    // as a drag begun earlier would.
    const DiskEditorMoveRequest request = *model->moveRequest(model->selected());
    model->move(request, QStringLiteral(""), std::nullopt);
    // The error is read without settling first, so this refusal has to come from move() itself and
    // not from work that finishes later.
    EXPECT_EQ(model->error(),
              QStringLiteral("These files are already in this folder. Choose a different destination."));

    model->change(Change::Folder{QStringLiteral("NEW")}); // the image changes: the request is stale
    settle(*model);
    EXPECT_FALSE(model->moveSourceIsCurrent(request));
    model->move(request, QStringLiteral("CMDS"), std::nullopt);
    EXPECT_EQ(
        model->error(),
        QStringLiteral("The dragged files or disk changed. Select the files again before moving them."));
    // Asking for the destination listing with the stale request fails as well, with wording meant
    // for the Move To sheet instead of a drag.
    EXPECT_EQ(await(model->moveDestination(request, QStringLiteral("CMDS"))).failure,
              QStringLiteral("The disk or source folder changed. Close Move To and select the files again."));

    // A folder that differs only in letter case is the same folder.
    model->navigate(QStringLiteral("CMDS"), true);
    settle(*model);
    select(*model, {QStringLiteral("shell")});
    model->move(*model->moveRequest(model->selected()), QStringLiteral("cmds"), std::nullopt);
    EXPECT_EQ(model->error(),
              QStringLiteral("These files are already in this folder. Choose a different destination."));

    // What the user saw of the destination must still be what is there.
    select(*model, {QStringLiteral("shell")});
    const DiskEditorMoveRequest fresh = *model->moveRequest(model->selected());
    // This listing stands for what the user was shown when choosing the destination. The checks
    // below hand it back to move() after altering it.
    Awaited<DiskEditorContents> root = await(model->moveDestination(fresh, QString()));
    ASSERT_TRUE(root.value) << root.failure.toStdString();
    // Nothing in the image changes here. Dropping one entry from the remembered listing is enough
    // to make it differ from the real folder, which move() must treat as a changed destination.
    root.value->entries.removeLast();
    model->move(fresh, QString(), root.value);
    settle(*model);
    EXPECT_EQ(model->error(),
              QStringLiteral("The disk or destination changed. Choose the destination again."));
}

TEST_F(OutputTest, MoveEligibility) {
    // A volume the backend accepts holds at most 4,096 entries in all, so the largest folder of
    // files (4,094 beside the root and itself) can always be moved at once; more are refused by
    // count before anything else is looked at.
    volumes::Os9Builder b(10000, 1);
    const uint32_t folder = b.addDirectory(b.root(), "MANY", 520);
    // 4,094 files plus the root and MANY make 4,096 entries, the most that a volume may hold.
    for (int i = 0; i < 4094; ++i)
        b.addFile(folder, "F" + std::to_string(i), volumes::Bytes(1, 'x'));
    auto many = open(asData(b.bytes()));
    many->navigate(QStringLiteral("MANY"), true);
    settle(*many);
    QList<DiskEditorEntry> files = many->contents().entries;
    ASSERT_EQ(files.size(), 4094);
    QSet<QString> paths;
    for (const DiskEditorEntry& file : files)
        paths.insert(file.path);
    many->setSelection(paths);
    EXPECT_TRUE(many->canMove());
    EXPECT_TRUE(many->moveRequest(files));
    // Three repeated entries raise the list from 4,094 to 4,097, one more than 4,096.
    files.append(files.mid(0, 3));
    EXPECT_FALSE(many->moveRequest(files));

    auto model = open(movesImage(false));
    // One file that could be moved is paired with a folder, so the refusal shows that a single
    // unsuitable entry rules out the whole selection.
    select(*model, {QStringLiteral("Prog"), QStringLiteral("CMDS")});
    EXPECT_FALSE(model->canMove()) << "folders are destinations, not moved";
    const DiskEditorEntry prog = *entryNamed(*model, QStringLiteral("Prog"));
    EXPECT_FALSE(model->moveRequest({prog, prog})) << "repeated paths";

    // Disk BASIC has a single flat directory, so there is no other folder to move a file to, and
    // both the eligibility check and the request must refuse.
    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(20, 'h'));
    auto basic = open(asData(decb.bytes()));
    basic->setSelection({basic->contents().entries.first().path});
    EXPECT_FALSE(basic->canMove());
    EXPECT_FALSE(basic->moveRequest(basic->selected()));
}

TEST_F(OutputTest, DragPayloads) {
    auto model = open(movesImage(false));
    select(*model, {QStringLiteral("Prog"), QStringLiteral("readme")});
    const DiskEditorMoveRequest request = *model->moveRequest(model->selected());
    const DiskEditorDragPayload payload(request);
    const QByteArray json = payload.encoded();
    // Pins the encoded form: editorID comes first, its UUID is in upper case without braces, and
    // revision follows. Other tests of the payload go through decoded(), which would not notice a
    // change here.
    EXPECT_TRUE(json.startsWith("{\"editorID\":\"" +
                                model->editorID().toString(QUuid::WithoutBraces).toUpper().toLatin1() +
                                "\",\"revision\":"));
    EXPECT_EQ(DiskEditorDragPayload::decoded(json), payload);

    DiskEditorDragPayload reordered = payload;
    // The two selected paths differ, so reversing them yields a different list. The inequality
    // shows that file order survives encoding and counts in the comparison.
    std::reverse(reordered.files.begin(), reordered.files.end());
    EXPECT_NE(DiskEditorDragPayload::decoded(reordered.encoded()), payload);

    // Built by hand with the keys shuffled and one added. QUuid prints lower-case digits, so this
    // also shows that decoding accepts UUIDs in either case, although encoding writes upper case.
    const QByteArray otherOrder =
        "{\"files\":[\"" + payload.files[0].toUtf8() + "\",\"" + payload.files[1].toUtf8() +
        "\"],\"sourcePath\":\"\",\"extra\":1,\"sessionID\":\"" +
        payload.sessionID.toString(QUuid::WithoutBraces).toLatin1() + "\",\"revision\":\"" +
        payload.revision.toString(QUuid::WithoutBraces).toLatin1() + "\",\"editorID\":\"" +
        payload.editorID.toString(QUuid::WithoutBraces).toLatin1() + "\"}";
    EXPECT_EQ(DiskEditorDragPayload::decoded(otherOrder), payload) << "any key order, unknown keys ignored";

    QByteArray oversized = json;
    // Trailing spaces are valid JSON whitespace, so the text would still parse. Only its length,
    // which is now kLargestData plus the original payload, can cause the refusal.
    oversized.append(QByteArray(DiskEditorDragPayload::kLargestData, ' '));
    EXPECT_FALSE(DiskEditorDragPayload::decoded(oversized));
    // In turn: an array instead of an object, an object with no keys, a key with the wrong type,
    // and text that is not JSON.
    for (const char* bad : {"[]", "{}", "{\"editorID\":1}", "not json"})
        EXPECT_FALSE(DiskEditorDragPayload::decoded(bad)) << bad;
    QByteArray withoutFiles = json;
    // Because unknown keys are ignored, renaming the key leaves a payload that is well formed but
    // has no files, and that must be refused and not read as an empty list.
    withoutFiles.replace("\"files\"", "\"filez\"");
    EXPECT_FALSE(DiskEditorDragPayload::decoded(withoutFiles));
}

TEST_F(OutputTest, ExportWritesFromTheSnapshotAndAsksBeforeReplacing) {
    auto model = open(movesImage(false));
    // CMDS is selected too, yet the notice below counts 2 files: the folder is passed over without
    // an error.
    select(*model, {QStringLiteral("Prog"), QStringLiteral("readme"), QStringLiteral("CMDS")});
    const QString empty = folder("empty");
    ui->folder = QUrl::fromLocalFile(empty);
    model->exportFiles();
    settle(*model);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->notice(), QStringLiteral("Exported 2 files."));
    EXPECT_EQ(fileBytes(empty + QStringLiteral("/Prog")), QByteArray(500, 'P'));
    EXPECT_EQ(fileBytes(empty + QStringLiteral("/readme")), QByteArray(300, 'r'));
    EXPECT_TRUE(ui->alerts.isEmpty());

    // One name exists: one question, and Cancel writes nothing at all.
    const QString partly = folder("partly");
    files.write("partly/readme", QByteArray("old"));
    ui->folder = QUrl::fromLocalFile(partly);
    // Answers are button positions, and 1 is Cancel in this question.
    ui->answers = {1};
    model->exportFiles();
    settle(*model);
    ASSERT_EQ(ui->alerts.size(), 1);
    EXPECT_EQ(ui->alerts.first().title, QStringLiteral("Replace exported files?"));
    // Prog had no clash of its own, so its absence shows that the question is asked before the
    // first file is written.
    EXPECT_FALSE(QFile::exists(partly + QStringLiteral("/Prog")));
    EXPECT_EQ(fileBytes(partly + QStringLiteral("/readme")), QByteArray("old"));
    // The earlier "Exported 2 files." must be gone, or a cancelled export would look like a
    // successful one.
    EXPECT_EQ(model->notice(), std::nullopt);

    // One file through the save panel, proposed under its own name.
    select(*model, {QStringLiteral("Prog")});
    ui->saveFile = QUrl::fromLocalFile(partly + QStringLiteral("/Single"));
    model->activate({entryNamed(*model, QStringLiteral("Prog"))->path});
    settle(*model);
    EXPECT_EQ(ui->panels.last(), QStringLiteral("Export Disk File | Prog"));
    EXPECT_EQ(model->notice(), QStringLiteral("Exported 1 file."));
    EXPECT_EQ(fileBytes(partly + QStringLiteral("/Single")), QByteArray(500, 'P'));
}

TEST_F(OutputTest, SaveCopyKeepsTheEditsUnappliedAndCloseAsks) {
    const QByteArray image = movesImage(false);
    // The setup is filled in by hand because this test depends on the file name, the source URL
    // and a session that allows applying.
    DiskImageEditorModel::Setup setup;
    setup.store = DiskImageEditorStore::create(image, std::nullopt);
    setup.host = host;
    DiskEditorSession session;
    session.id = QUuid::createUuid();
    session.canApply = true;
    setup.session = session;
    setup.sourceURL = QUrl::fromLocalFile(QStringLiteral("/served/Zork.DSK"));
    setup.name = QStringLiteral("Zork.DSK");
    setup.original = image;
    setup.contents = setup.store->contentsNow(QString());
    // The setup is moved into the model, so nothing may read it after this point.
    DiskImageEditorModel model(std::move(setup));
    model.setUI(ui);
    model.onFinished = [this] { ++finished; };
    // A name without an extension keeps a bare dot at the end. With one, as in the panel check
    // below, Zork.DSK becomes "Zork Edited.dsk": the word goes before the dot and the extension is
    // put in lower case.
    EXPECT_EQ(DiskImageEditorModel::proposedCopyName(QStringLiteral("Zork"), QUrl::fromLocalFile("/d/Zork")),
              QStringLiteral("Zork Edited."));

    model.change(Change::Folder{QStringLiteral("NEW")});
    settle(model);
    const QString copy = QString::fromStdString(files.file("Zork Edited.dsk"));
    ui->saveFile = QUrl::fromLocalFile(copy);
    model.saveCopy();
    settle(model);
    EXPECT_EQ(ui->panels.last(), QStringLiteral("Save Edited Disk Copy | Zork Edited.dsk"));
    EXPECT_EQ(model.notice(), QStringLiteral("Saved edited copy. The original disk is unchanged."));
    EXPECT_EQ(fileBytes(copy), model.contents().bytes);
    // Saving a copy does not count as applying, so the model must still report edits; the question
    // asked on closing depends on that.
    EXPECT_TRUE(model.changed());

    // Apply declined, then close: "Keep Editing" keeps the editor; "Discard Changes" ends it.
    ui->answers = {1, 0, 1};
    // The three answers are used up in order: 1 declines this apply, 0 keeps editing at the first
    // close, and 1 discards at the second. An extra or missing question would shift every later
    // answer.
    model.apply();
    settle(model);
    EXPECT_EQ(host->applied, 0);
    model.close();
    settle(model);
    ASSERT_EQ(ui->alerts.size(), 2);
    EXPECT_EQ(ui->alerts.last().title, QStringLiteral("Discard unapplied disk edits?"));
    EXPECT_EQ(finished, 0);
    model.close();
    settle(model);
    // Discarding both cancels the session with the host and reports the editor as finished, once
    // each, even though close() was called twice.
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(finished, 1);
}

TEST_F(OutputTest, ApplyAndCloseWithoutEdits) {
    auto model = open(movesImage(false));
    model->apply(); // nothing changed: nothing to apply
    settle(*model);
    EXPECT_TRUE(ui->alerts.isEmpty());
    model->close(); // unchanged: no question
    settle(*model);
    EXPECT_TRUE(ui->alerts.isEmpty());
    // Closing without edits skips the question but still has to release the host's session.
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(finished, 1);

    auto edited = open(movesImage(false));
    edited->change(Change::Folder{QStringLiteral("NEW")});
    settle(*edited);
    // Position 0 confirms the apply, whereas 1 declined it in the previous test.
    ui->answers = {0};
    edited->apply();
    settle(*edited);
    EXPECT_EQ(host->applied, 1);
    // The first model's close already brought the shared counter to 1, so 2 means that a
    // successful apply ends the editor without a separate close().
    EXPECT_EQ(finished, 2);
}
