// The editor model: units of work, commits and undo, navigation, import, folders, rename,
// delete and file information, on real stores.
#include "EditorModelSupport.h"

#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "platform/OffThread.h"

#include <gtest/gtest.h>

using namespace editortest;
namespace Change = DiskImageEditorStoreChange;

namespace {

// Shared base of the model tests. Model actions start work on a thread pool, so tests wrap them in
// run before looking at the result, and call the model directly where they expect an immediate
// answer or want to catch it busy.
class ModelTest : public ::testing::Test {
  protected:
    // Lets background work finish before the members, including the temporary folder, are
    // destroyed.
    void TearDown() override { platform::WorkPool::editor().threads().waitForDone(); }

    // Runs one model action and waits for its unit of work.
    template <typename Action> void run(DiskImageEditorModel& model, Action&& action) {
        action();
        settle(model);
    }

    // Host files to import. GoogleTest builds a new fixture for each test, so nothing carries
    // over.
    TemporaryFolder files;
};

// A volume without added files; sectors are 256 bytes, so 630 of them make 161280 bytes.
QByteArray emptyOs9(uint32_t sectors) {
    volumes::Os9Builder b(sectors);
    return asData(b.bytes());
}

TEST_F(ModelTest, ACommitThatChangesNothingKeepsUndoRedoAndRevision) {
    auto model = modelOn(asData(smallOs9()));
    run(*model, [&] { model->change(Change::Folder{QStringLiteral("GAMES")}); });
    ASSERT_EQ(model->undoStates().size(), 1);
    // Leaves no undo step and one redo step, so a commit that wrongly counted as an edit would
    // show in either list.
    run(*model, [&] { model->undo(); });
    ASSERT_EQ(model->redoStates().size(), 1);
    const DiskEditorEntry* readme = entryNamed(*model, QStringLiteral("readme"));
    ASSERT_TRUE(readme);
    const QUuid revision = model->revision();
    // Writes back the attributes the entry already has, so the image comes out the same.
    run(*model, [&] {
        model->change(Change::Os9Metadata{readme->path, readme->permissions, readme->owner, readme->group});
    });
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->undoStates().size(), 0);
    EXPECT_EQ(model->redoStates().size(), 1);
    EXPECT_EQ(model->revision(), revision);
}

TEST_F(ModelTest, UndoHistoryKeepsWithinItsBudget) {
    // Number of commits made, and how many undo steps must be left after them.
    struct Case {
        uint32_t sectors; // 160 KiB, 20 MiB and 33 MiB volumes
        int commits;
        int kept;
    };
    // The small volume reaches the count bound (32 steps), the large ones the 64 MiB budget.
    for (const Case& test : {Case{630, 33, 32}, Case{81920, 4, 3}, Case{135168, 2, 1}}) {
        auto model = modelOn(emptyOs9(test.sectors));
        for (int i = 0; i < test.commits; ++i)
            run(*model, [&] { model->change(Change::Folder{QStringLiteral("F%1").arg(i)}); });
        EXPECT_EQ(model->error(), std::nullopt);
        // Three snapshots of 20 MiB make 60 MiB and fit in 64, a fourth would make 80. One of 33
        // MiB fits, two would make 66. For the small volume 33 snapshots are only about 5 MiB, so
        // there the count of 32 decides.
        EXPECT_EQ(model->undoStates().size(), test.kept) << test.sectors;
        // The newest snapshot is the image before the last commit.
        run(*model, [&] { model->undo(); });
        // With 4 commits the folders are F0 to F3; one undo removes F3 and keeps F2. Dropping the
        // oldest snapshots must not disturb this.
        EXPECT_EQ(entryNamed(*model, QStringLiteral("F%1").arg(test.commits - 1)), nullptr);
        EXPECT_NE(entryNamed(*model, QStringLiteral("F%1").arg(test.commits - 2)), nullptr);
    }
}

TEST_F(ModelTest, ImportProposals) {
    auto model = modelOn(asData(smallOs9()));
    QList<QUrl> many;
    // One more than the limit of 72; dropping the last one below makes the list just acceptable.
    for (int i = 0; i < 73; ++i)
        many.append(fileURL(files.file("f" + std::to_string(i))));
    model->proposeImport(many);
    EXPECT_EQ(model->error(), "Import at most 72 files at once.");
    EXPECT_FALSE(model->importing());
    many.removeLast();
    model->proposeImport(many);
    EXPECT_TRUE(model->importing());

    // The type and encoding proposed for a list of names. In the first row the .BAS file decides
    // although a .BIN follows it; a name without an extension gets type 2, and the case of the
    // extension does not matter.
    const struct {
        QStringList names;
        int type;
        bool ascii;
    } guesses[] = {
        {{"GAME.BAS", "DATA.BIN"}, 0, true},
        {{"prog"}, 2, false},
        {{"notes.TXT"}, 3, true},
        {{"x.dat"}, 1, false},
        {{"l.asc"}, 3, true},
    };
    for (const auto& guess : guesses) {
        QList<QUrl> urls;
        for (const QString& name : guess.names)
            urls.append(fileURL(files.file(name.toStdString())));
        // A new proposal replaces the one still open from the previous round.
        model->proposeImport(urls);
        ASSERT_TRUE(model->importing());
        EXPECT_EQ(model->importing()->type, guess.type) << guess.names.join(' ').toStdString();
        EXPECT_EQ(model->importing()->ascii, guess.ascii) << guess.names.join(' ').toStdString();
    }
}

TEST_F(ModelTest, ImportAsksBeforeReplacingAndIsOneUndoStep) {
    auto model = modelOn(asData(smallOs9()));
    auto ui = std::make_shared<ScriptedUI>();
    model->setUI(ui);
    const QUrl fresh = fileURL(files.write("fresh.bin", std::string("fresh")));
    // Differs from the volume's readme only in case, which is enough to count as the same file.
    const QUrl readme = fileURL(files.write("README", std::string("new readme")));

    run(*model, [&] {
        model->confirmImport(DiskEditorImportRequest{QUuid::createUuid(), {fresh}, 2, false});
    });
    // No name clashes, so no question is asked.
    EXPECT_TRUE(ui->alerts.isEmpty());
    EXPECT_NE(entryNamed(*model, QStringLiteral("fresh.bin")), nullptr);
    EXPECT_EQ(model->undoStates().size(), 1);

    // Answers are button indexes, taken by the alert that the next import raises.
    ui->answers = {1}; // Cancel
    run(*model, [&] {
        model->confirmImport(DiskEditorImportRequest{QUuid::createUuid(), {readme}, 2, false});
    });
    ASSERT_EQ(ui->alerts.size(), 1);
    EXPECT_EQ(ui->alerts.first().title, "Replace existing files?");
    // Declining leaves the single step of the first import.
    EXPECT_EQ(model->undoStates().size(), 1);
    ui->answers = {0}; // Replace
    run(*model, [&] {
        model->confirmImport(DiskEditorImportRequest{QUuid::createUuid(), {readme}, 2, false});
    });
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->undoStates().size(), 2);
    const DiskEditorEntry* replaced = entryNamed(*model, QStringLiteral("README"));
    ASSERT_NE(replaced, nullptr);
    // The length of "new readme"; the file it replaces had 300 bytes.
    EXPECT_EQ(replaced->size, 10);
    // The entry takes over the spelling of the imported file. entryNamed tells the two spellings
    // apart, so the old one must no longer be found.
    EXPECT_EQ(entryNamed(*model, QStringLiteral("readme")), nullptr);
}

// On a Disk BASIC disk the import's file type and encoding (the import sheet's two pickers) are
// what the new entry gets; a name or a type Disk BASIC cannot hold is refused with its reason and
// changes nothing.
TEST_F(ModelTest, ADiskBasicImportTakesTheChosenTypeAndEncodingOrSaysWhyNot) {
    // One import each: the file name and the picker values going in, then either the listed entry
    // or the refusal. The first refusal is for a ten-character name, the second for type 4, one
    // past the supported 0 to 3.
    const struct {
        const char* file;
        int type;
        bool ascii;
        const char* entry; // the name listed
        QString typeText;
        QString encoding;
        QString error; // empty: imported
    } cases[] = {
        {"HELLO.BAS", 0, true, "HELLO.BAS", "BASIC program", "ASCII", {}},
        {"SCORES.DAT", 1, false, "SCORES.DAT", "BASIC data", "Binary", {}},
        {"GAME.BIN", 2, false, "GAME.BIN", "Machine language", "Binary", {}},
        {"README.TXT", 3, true, "README.TXT", "Text", "ASCII", {}},
        {"LONGERNAME.BAS",
         0,
         true,
         nullptr,
         {},
         {},
         "Use a Disk BASIC name of up to eight characters and a three-character extension."},
        {"ODD.BIN",
         4,
         false,
         nullptr,
         {},
         {},
         "Choose a supported file type and a file no larger than 16 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new disk for each case, so that an undo count of 1 can only come from this import.
        volumes::DecbBuilder decb;
        decb.addFile("KEEP", "BAS", volumes::Bytes(20, 'k'), 0, 255);
        auto model = modelOn(asData(decb.bytes()));
        ASSERT_FALSE(model->os9());
        const QByteArray before = model->contents().bytes;
        // The content is the same in each case, so the differing types and encodings cannot have
        // been derived from it.
        const QUrl file = fileURL(files.write(c.file, std::string("10 PRINT\r")));
        run(*model, [&] {
            model->confirmImport(DiskEditorImportRequest{QUuid::createUuid(), {file}, c.type, c.ascii});
        });
        if (c.error.isEmpty()) {
            EXPECT_EQ(model->error(), std::nullopt);
            const DiskEditorEntry* imported = entryNamed(*model, QString::fromLatin1(c.entry));
            ASSERT_NE(imported, nullptr);
            EXPECT_EQ(imported->type, c.typeText);
            EXPECT_EQ(imported->encoding, c.encoding);
            EXPECT_EQ(model->undoStates().size(), 1);
        } else {
            EXPECT_EQ(model->error(), c.error);
            // Comparing the whole image also catches a partly written directory or allocation
            // table.
            EXPECT_EQ(model->contents().bytes, before);
            EXPECT_TRUE(model->undoStates().isEmpty());
        }
    }
}

TEST_F(ModelTest, DeleteAsksAndDecliningChangesNothing) {
    auto model = modelOn(asData(smallOs9()));
    auto ui = std::make_shared<ScriptedUI>();
    model->setUI(ui);
    run(*model, [&] { model->change(Change::Folder{QStringLiteral("FOO")}); });
    run(*model, [&] { model->change(Change::Folder{QStringLiteral("BAR")}); });
    // The two folders have already made undo steps, so the deletion is measured against this
    // count.
    const int undoSteps = int(model->undoStates().size());
    const QByteArray before = model->contents().bytes;

    model->setSelection({QStringLiteral("FOO")});
    // Index 1 is Cancel, as the list of buttons checked further down shows.
    ui->answers = {1};
    run(*model, [&] { model->deleteSelection(); });
    EXPECT_EQ(ui->alerts.last().title, "Delete FOO?");
    EXPECT_EQ(model->contents().bytes, before);
    // Declining keeps the selection too, so the user can try again.
    EXPECT_EQ(model->selection(), QSet<QString>{QStringLiteral("FOO")});

    // Two folders and a file go in one commit: the title gives their number instead of a name, and
    // one undo step is added for the three.
    model->setSelection({QStringLiteral("FOO"), QStringLiteral("BAR"), QStringLiteral("readme")});
    ui->answers = {0};
    run(*model, [&] { model->deleteSelection(); });
    EXPECT_EQ(ui->alerts.last().title, "Delete 3 entries?");
    EXPECT_EQ(ui->alerts.last().buttons, QStringList({"Delete", "Cancel"}));
    EXPECT_EQ(model->undoStates().size(), undoSteps + 1);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("FOO")), nullptr);
    EXPECT_TRUE(model->selection().isEmpty());

    // Without a window, a confirmation declines.
    ui.reset();
    model->setSelection({QStringLiteral("CMDS")});
    run(*model, [&] { model->deleteSelection(); });
    EXPECT_NE(entryNamed(*model, QStringLiteral("CMDS")), nullptr);
}

TEST_F(ModelTest, NamesRenamesAndEngineRefusals) {
    auto model = modelOn(asData(smallOs9()));
    model->setSelection({QStringLiteral("readme"), QStringLiteral("CMDS")});
    // Renaming needs exactly one selected entry; with two, no name request is opened.
    model->rename();
    EXPECT_FALSE(model->naming()) << "two entries selected";
    model->setSelection({QStringLiteral("readme")});
    model->rename();
    ASSERT_TRUE(model->naming());
    EXPECT_EQ(model->naming()->name, "readme");
    // A copy, because confirming closes the request held by the model.
    DiskEditorNameRequest request = *model->naming();
    request.name = QStringLiteral("ReadMe.txt");
    run(*model, [&] { model->confirmName(request); });
    EXPECT_FALSE(model->naming());
    EXPECT_NE(entryNamed(*model, QStringLiteral("ReadMe.txt")), nullptr);

    // A new folder goes through the same name request as a rename, so confirmName serves both.
    model->newFolder();
    ASSERT_TRUE(model->naming());
    request = *model->naming();
    // Clashes with the existing CMDS, since OS-9 names are compared without regard to case.
    request.name = QStringLiteral("cmds");
    run(*model, [&] { model->confirmName(request); });
    EXPECT_EQ(model->error(), "An entry already has that name.");
}

TEST_F(ModelTest, FileInformationAndItsChecks) {
    auto model = modelOn(asData(smallOs9()));
    model->setSelection({QStringLiteral("readme")});
    run(*model, [&] { model->showInfo(); });
    ASSERT_TRUE(model->information());
    EXPECT_EQ(model->information()->details, "readme\nOS-9 file\n300 bytes");
    // Kept as a copy, to be sent back both unaltered and altered after the model has moved on.
    const DiskEditorInformation shown = *model->information();

    // Each row has one value just outside its range: permissions run from 0 to 127, user and group
    // from 0 to 255.
    const struct {
        int permissions, user, group;
    } invalid[] = {{128, 0, 0}, {-1, 0, 0}, {3, 256, 0}, {3, 0, 256}};
    for (const auto& values : invalid) {
        // Called without run: the refusal is there as soon as the call returns, and no work is
        // started.
        model->applyInformation(shown, values.permissions, values.user, values.group);
        EXPECT_EQ(model->error(), "Choose valid OS-9 access flags and group/user values from 0 to 255.");
        EXPECT_TRUE(model->undoStates().isEmpty());
    }

    // The entry changes after it was shown: a save is refused.
    DiskEditorInformation stale = shown;
    stale.entry.size += 1;
    model->applyInformation(stale, 3, 1, 2);
    EXPECT_EQ(model->error(), "This entry changed. Close File Information and open it again before saving.");

    run(*model, [&] { model->applyInformation(shown, 3, 7, 2); });
    EXPECT_EQ(model->error(), std::nullopt);
    // A successful save closes the information; user 7 then appears as the entry's owner.
    EXPECT_FALSE(model->information());
    EXPECT_EQ(model->undoStates().size(), 1);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("readme"))->owner, 7);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("readme"))->group, 2);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("readme"))->permissions, 3);

    // A Disk BASIC file: its name, type and size, nothing read from its content; it has no OS-9
    // attributes, so saving them is refused and changes nothing.
    volumes::DecbBuilder decb;
    decb.addFile("GAME", "BAS", volumes::Bytes(300, 'g'), 0, 255);
    auto basic = modelOn(asData(decb.bytes()));
    ASSERT_FALSE(basic->os9());
    ASSERT_EQ(basic->contents().entries.size(), 1);
    const DiskEditorEntry game = basic->contents().entries.first();
    basic->setSelection({game.name});
    run(*basic, [&] { basic->showInfo(); });
    ASSERT_TRUE(basic->information());
    EXPECT_EQ(basic->information()->details, game.name + "\n" + game.type + "\n300 bytes");
    const QByteArray before = basic->contents().bytes;
    // These values are all in range, so the refusal is due to the kind of disk, although the
    // message is the same.
    basic->applyInformation(*basic->information(), 3, 1, 2);
    EXPECT_EQ(basic->error(), "Choose valid OS-9 access flags and group/user values from 0 to 255.");
    EXPECT_EQ(basic->contents().bytes, before);
    EXPECT_TRUE(basic->undoStates().isEmpty());
}

// File information reports the modules of a file that starts like one, and says why when its
// modules or its contents cannot be read.
TEST_F(ModelTest, ModulesAreDescribedInTheInformationOrTheFailureIsSaid) {
    const volumes::Bytes module = volumes::module6809("Tool", 40);
    // Bytes 2 and 3 hold the module size, high byte first. 0xFFFF claims 65535 bytes in a file of
    // 40.
    volumes::Bytes badHeader = module;
    badHeader[2] = 0xFF; // a module size far past the file
    badHeader[3] = 0xFF;
    // The module itself stays valid, but 8 more bytes make the file 48 long, and the modules must
    // fill the file completely.
    volumes::Bytes trailing = module;
    trailing.insert(trailing.end(), 8, 'x');
    const struct {
        const char* name;
        volumes::Bytes bytes;
        bool volumeGone; // the store's volume file is gone when the information is asked for
        QString details;
    } cases[] = {
        {"a valid module", module, false,
         "tool\nOS-9 file\n40 bytes\n\nOS-9/6809 module: Tool\nOffset: 0 bytes\nSize: 40 bytes\nCRC: Valid"},
        {"a header past the file", badHeader, false,
         "tool\nOS-9 file\n40 bytes\n\nModule information unavailable: The OS-9 module has a truncated or "
         "invalid header."},
        {"bytes after the module", trailing, false,
         "tool\nOS-9 file\n48 bytes\n\nModule information unavailable: The selected file does not contain a "
         "complete supported OS-9 module."},
        {"contents that cannot be read", module, true,
         "tool\nOS-9 file\n40 bytes\n\nContent inspection unavailable: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own volume with one file, whose name in the listing is the lower-case
        // "tool" while the module calls itself "Tool".
        volumes::Os9Builder b(630);
        b.addFile(b.root(), "tool", c.bytes);
        auto model = modelOn(asData(b.bytes()));
        if (c.volumeGone) {
            // The listing is already loaded, so name, type and size can still be shown; only
            // reading the content fails.
            ASSERT_TRUE(QFile::remove(model->store()->volume().toLocalFile()));
        }
        model->setSelection({QStringLiteral("tool")});
        run(*model, [&] { model->showInfo(); });
        ASSERT_TRUE(model->information());
        if (c.volumeGone) {
            // The reason follows the sentence.
            EXPECT_TRUE(model->information()->details.startsWith(c.details))
                << model->information()->details.toStdString();
            // A longer text than the expected start proves that a reason was given, without fixing
            // its wording.
            EXPECT_GT(model->information()->details.size(), c.details.size());
        } else {
            EXPECT_EQ(model->information()->details, c.details);
        }
    }
}

TEST_F(ModelTest, UndoingAFolderThatIsOpenReturnsToTheRoot) {
    auto model = modelOn(asData(smallOs9()));
    run(*model, [&] { model->change(Change::Folder{QStringLiteral("NEW")}); });
    // Opens the folder that the undo is about to remove, and puts the root into the history.
    run(*model, [&] { model->navigate(QStringLiteral("NEW"), true); });
    EXPECT_EQ(model->path(), "NEW");
    EXPECT_TRUE(model->canBack());

    // A second unit of work asked for while one runs is dropped without a message.
    model->undo();
    EXPECT_TRUE(model->busy());
    model->navigate(QStringLiteral("CMDS"), true);
    settle(*model);
    EXPECT_EQ(model->error(), std::nullopt);
    // Neither NEW, which no longer exists, nor CMDS, whose navigation was dropped.
    EXPECT_EQ(model->path(), "");
    // The way back is cleared together with the path.
    EXPECT_FALSE(model->canBack());
    EXPECT_EQ(model->redoStates().size(), 1);
    EXPECT_EQ(entryNamed(*model, QStringLiteral("NEW")), nullptr);
}

TEST_F(ModelTest, UpAndBack) {
    auto model = modelOn(asData(smallOs9()));
    run(*model, [&] { model->navigate(QStringLiteral("CMDS"), true); });
    // The folder is created inside the one that is open, so its path is CMDS/SUB.
    run(*model, [&] { model->change(Change::Folder{QStringLiteral("SUB")}); });
    run(*model, [&] { model->navigate(QStringLiteral("CMDS/SUB"), true); });
    run(*model, [&] { model->up(); });
    EXPECT_EQ(model->path(), "CMDS");
    EXPECT_EQ(model->displayPath(), "/CMDS");
    run(*model, [&] { model->up(); });
    EXPECT_EQ(model->path(), "");
    // Going up is recorded like any other move, so back undoes the last step up and returns to
    // CMDS, not to CMDS/SUB.
    run(*model, [&] { model->back(); });
    EXPECT_EQ(model->path(), "CMDS");
}

TEST_F(ModelTest, RealImagesSurviveEditsUndoAndRedo) {
    const char* images[] = {"os9/sdccmdr_os9_80ds.dsk", "os9/l2upgrade_windisk_40ds.dsk",
                            "decb/splinter_decb.dsk"};
    // 5000 bytes need 20 sectors of 256, so the file spans more than one sector and does not end
    // on a sector boundary.
    const QUrl imported = fileURL(files.write("NEWFILE", std::string(5000, 'n')));
    for (const char* image : images) {
        SCOPED_TRACE(image);
        const QByteArray bytes = fileBytes(QStringLiteral(TESSARINE_FIXTURES "/") + QLatin1String(image));
        ASSERT_FALSE(bytes.isEmpty());
        auto model = modelOn(bytes);
        auto ui = std::make_shared<ScriptedUI>();
        // Index 0 accepts, which the deletion below needs; without an accepting answer the entry
        // would stay.
        ui->answers = {0, 0};
        model->setUI(ui);
        run(*model, [&] {
            model->confirmImport(DiskEditorImportRequest{QUuid::createUuid(), {imported}, 2, false});
        });
        ASSERT_EQ(model->error(), std::nullopt);
        const DiskEditorEntry* added = entryNamed(*model, QStringLiteral("NEWFILE"));
        ASSERT_NE(added, nullptr);
        run(*model, [&] { model->change(Change::Rename{added->path, QStringLiteral("RENAMED")}); });
        ASSERT_EQ(model->error(), std::nullopt);
        // Selections hold paths, so the entry is looked up again after the rename.
        model->setSelection({entryNamed(*model, QStringLiteral("RENAMED"))->path});
        run(*model, [&] { model->deleteSelection(); });
        ASSERT_EQ(model->error(), std::nullopt);
        // One step each for the import, the rename and the deletion.
        EXPECT_EQ(model->undoStates().size(), 3);
        // The first undo brings RENAMED back, the second restores the name NEWFILE, and the redo
        // applies the rename again. The file's content must survive all three.
        run(*model, [&] { model->undo(); });
        run(*model, [&] { model->undo(); });
        run(*model, [&] { model->redo(); });
        EXPECT_EQ(model->error(), std::nullopt);
        EXPECT_NE(entryNamed(*model, QStringLiteral("RENAMED")), nullptr);

        // The image as it stands validates as a whole and reads the file back.
        TemporaryFolder check;
        // The bytes go to a separate file, so the backend examines them independently of the model
        // and its store.
        const QUrl copy = fileURL(check.write("copy.dsk", model->contents().bytes));
        YarrowDiskImageEditorError error;
        EXPECT_TRUE(YarrowDiskImageEditorBackend::discoverVolumesAtURL(copy, &error).has_value())
            << error.localizedDescription.toStdString();
        // The store reads asynchronously, so the result has to be awaited before it is compared.
        const auto read = await(model->store()->read(entryNamed(*model, QStringLiteral("RENAMED"))->path));
        EXPECT_EQ(read.value, QByteArray(5000, 'n'));
    }
}

} // namespace

// Switching volumes: an unknown volume is refused with a reason and changes nothing; the other
// volume of the image is listed from its root with the folder, its history and the selection reset.
TEST_F(ModelTest, AVolumeSwitchStartsAtTheRootOrIsRefusedWithoutChange) {
    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(500, 'h'), 0, 255);
    volumes::Bytes image = smallOs9();
    // Two volumes of 161280 bytes one after the other: OS-9 at offset 0 and Disk BASIC at offset
    // 161280. A volume ID gives the kind, the offset and the length.
    image.insert(image.end(), decb.bytes().begin(), decb.bytes().end());
    struct Case {
        const char* volume;
        bool switched;
    };
    // The first ID has a valid form but an offset of 1, where no volume starts.
    for (const Case& c : {Case{"decb:1:161280", false}, Case{"decb:161280:161280", true}}) {
        SCOPED_TRACE(c.volume);
        auto model = modelOn(asData(image));
        // An edit, an open folder and a selection give the switch something to reset, or the
        // refusal something to keep.
        run(*model, [&] { model->change(Change::Folder{QStringLiteral("GAMES")}); });
        run(*model, [&] { model->navigate(QStringLiteral("GAMES"), true); });
        // No such entry exists; the name is just a marker that shows whether the selection was
        // cleared.
        model->setSelection({QStringLiteral("x")});
        run(*model, [&] { model->selectVolume(QString::fromLatin1(c.volume)); });
        EXPECT_EQ(model->error().has_value(), !c.switched);
        if (model->error()) {
            EXPECT_FALSE(model->error()->isEmpty());
        }
        EXPECT_EQ(model->contents().volumeID, c.switched ? QString::fromLatin1(c.volume) : "os9:0:161280");
        EXPECT_EQ(model->path(), c.switched ? QString() : QStringLiteral("GAMES"));
        EXPECT_EQ(model->selection().isEmpty(), c.switched);
        EXPECT_EQ(entryNamed(*model, QStringLiteral("HELLO.BAS")) != nullptr, c.switched);
        // The one step is the GAMES folder. It stays after a switch as well, because the history
        // belongs to the whole image and not to one volume.
        EXPECT_EQ(model->undoStates().size(), 1) << "a switch is no edit";
    }
}
