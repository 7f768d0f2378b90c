#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>

#include "Drivers/DriveJournalFolder.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Drives/DriveJournalFormat.h"
#include "WorkspaceTestSupport.h"
#include "common/ContentHash.h"
#include "profiles/StartupRecovery.h"

namespace {

using namespace workspaceTesting;

// Workspaces whose drives journal their guest writes into the workspace's journal folder.
class JournaledWorkspaceTest : public WorkspaceModelTest {
  protected:
    ~JournaledWorkspaceTest() override {
        models.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // `made` sees each document the workspace makes, before the workspace uses it.
    Model& journaledModel(bool allowsConnections = false,
                          const std::function<void(TessarineDocument&)>& made = {}) {
        Model::Services s = services();
        s.makeDocument = [this, made] {
            TessarineHostEnvironment environment{env.scheduler, env.clock, env.console, {}, {}};
            environment.driveJournals = journals;
            auto document = std::make_unique<TessarineDocument>(environment, ports,
                                                                TessarineDocument::ConnectionType::serial);
            if (made) {
                made(*document);
            }
            return document;
        };
        models.push_back(
            std::make_unique<Model>(s, profilesFile(), allowsConnections, false, ordinaryLaunch()));
        journals->setFolder(QFile::encodeName(models.back()->journalFolder()).toStdString());
        return *models.back();
    }

    QStringList journalFiles(const Model& workspace) const {
        return QDir(workspace.journalFolder()).entryList({QStringLiteral("*.journal")}, QDir::Files);
    }

    // The files of every recovery batch.
    QStringList recoveryFiles(const Model& workspace) const {
        QStringList files;
        QDir root(workspace.recoveryFolder());
        for (const QString& batch : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            files += QDir(root.filePath(batch)).entryList(QDir::Files);
        }
        return files;
    }

    static bool spinUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return done();
    }

    std::shared_ptr<DriveJournalFolder> journals = std::make_shared<DriveJournalFolder>();
};

std::array<std::uint8_t, 256> sectorOf(std::uint8_t fill) {
    std::array<std::uint8_t, 256> sector{};
    sector.fill(fill);
    return sector;
}

// A guest write is journaled, and the journal goes exactly when the changes are kept elsewhere:
// saved into the image, or written as a recovery copy by a quit, an eject or a reload.
TEST_F(JournaledWorkspaceTest, AJournalGoesOnceItsChangesAreSavedOrCopied) {
    struct Case {
        const char* how;
        std::function<void(Model&, TessarineHost&)> act;
        bool copied;
    };
    const Case cases[] = {
        {"quit", [](Model& workspace, TessarineHost&) { EXPECT_TRUE(run(workspace.closeWindow())); }, true},
        {"eject", [](Model&, TessarineHost& host) { host.ejectVirtualDisk(0); }, true},
        {"reload",
         [this](Model&, TessarineHost& host) {
             host.firstDrive(0)->reload();
             env.scheduler.runPosted();
         },
         true},
        {"ts disk write",
         [](Model&, TessarineHost& host) {
             // The image is written on a worker; the reply comes once it is on the disk.
             std::optional<std::string> reply;
             host.textCommands().runTessarineAPICommand(
                 "ts disk write 0", [&reply](std::string text) { reply = std::move(text); });
             EXPECT_TRUE(spinUntil([&reply] { return reply.has_value(); }));
             EXPECT_NE(reply.value_or("").find("OK"), std::string::npos);
         },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.how);
        TessarineProfileSettings settings;
        settings.serial.disks = {{0, image("a.dsk"), {}}};
        writeProfile(settings);
        QDir(QFileInfo(profilesFile()).path() + "/Recovery").removeRecursively();
        Model& workspace = journaledModel();
        run(workspace.start());
        TessarineHost& host = workspace.session()->serialDriver().host();
        ASSERT_EQ(host.firstDrive(0)->writeSector(1, sectorOf(7), false), 0);
        ASSERT_EQ(journalFiles(workspace).size(), 1);

        test.act(workspace, host);
        EXPECT_TRUE(spinUntil([&] { return journalFiles(workspace).isEmpty(); }));
        EXPECT_EQ(recoveryFiles(workspace).size(), test.copied ? 1 : 0);
    }
}

// A session that ended without closing leaves its journal; the next start makes it a recovery
// copy and the notice says the last session ended unexpectedly, until it is dismissed.
TEST_F(JournaledWorkspaceTest, TheNextStartRecoversAJournalLeftBehind) {
    TessarineProfileSettings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}};
    writeProfile(settings);
    {
        Model& crashed = journaledModel();
        run(crashed.start());
        ASSERT_EQ(crashed.session()->serialDriver().host().firstDrive(0)->writeSector(1, sectorOf(9), false),
                  0);
        models.clear(); // gone without a close, as a crash leaves it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        journals->flushNow();
    }
    Model& next = journaledModel();
    ASSERT_EQ(journalFiles(next).size(), 1);
    run(next.start());
    EXPECT_TRUE(journalFiles(next).isEmpty());
    EXPECT_EQ(recoveryFiles(next), QStringList{"0-serial-TS0-a.dsk"});
    ASSERT_TRUE(next.recoveryNotice());
    EXPECT_TRUE(next.recoveryNotice()->startsWith(startupRecovery::unexpectedEndText));
    EXPECT_TRUE(next.recoveryNotice()->endsWith(Model::recoveryNoticeText));
    run(next.dismissRecoveryNotice());
    EXPECT_FALSE(next.recoveryNotice());
}

// The guest is served only once the last session's journals are recovered and the profile's disks
// are in place: when the start asks for the connection, the journal left behind is already a
// recovery copy (a new journal of the drive would otherwise start over the old one) and drive 0
// holds its image.
TEST_F(JournaledWorkspaceTest, TheConnectionIsAskedForOnlyAfterTheJournalsAreRecovered) {
    TessarineProfileSettings settings;
    settings.connectionType = TessarineProfileSettings::ConnectionType::network;
    // A port nobody listens on: the connection is asked for and then fails, which is all it needs.
    settings.network.ipAddress = QStringLiteral("127.0.0.1");
    settings.network.ipPort = 1;
    settings.network.autoConnect = true;
    settings.network.disks = {{0, image("a.dsk"), {}}};
    writeProfile(settings);
    {
        Model& crashed = journaledModel();
        run(crashed.start());
        ASSERT_EQ(crashed.session()->tcpDriver().host().firstDrive(0)->writeSector(1, sectorOf(9), false), 0);
        models.clear(); // gone without a close, as a crash leaves it
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        journals->flushNow();
    }
    struct AtConnection {
        bool seen = false;
        QStringList journals;
        QStringList recovered;
        bool driveLoaded = false;
    };
    auto at = std::make_shared<AtConnection>();
    Model* next = nullptr;
    Model& model = journaledModel(true, [this, at, &next](TessarineDocument& document) {
        QObject::connect(&document.tcpDriver(), &TessarineTCPDriver::connectedChanged, &document,
                         [this, at, &next, &document](bool connected) {
                             if (!connected || at->seen) {
                                 return;
                             }
                             at->seen = true;
                             at->journals = journalFiles(*next);
                             at->recovered = recoveryFiles(*next);
                             const auto drive = document.tcpDriver().host().firstDrive(0);
                             at->driveLoaded = drive && drive->imageProblem().empty();
                         });
    });
    next = &model;
    ASSERT_EQ(journalFiles(model).size(), 1);
    run(model.start());
    ASSERT_TRUE(at->seen);
    EXPECT_TRUE(at->journals.isEmpty());
    EXPECT_EQ(at->recovered, QStringList{"0-network-TS0-a.dsk"});
    EXPECT_TRUE(at->driveLoaded);
}

// A journal that stopped recording (its folder ran out of room) still gives back the changes it
// holds, and the notice says how many acknowledged changes are missing from the copy.
TEST_F(JournaledWorkspaceTest, TheNoticeCountsWhatAStoppedJournalCouldNotProtect) {
    TessarineProfileSettings settings;
    settings.serial.disks = {{0, image("a.dsk"), {}}};
    writeProfile(settings);
    Model& next = journaledModel();
    const std::vector<std::uint8_t> base(512, 0);
    const std::uint64_t salt = 77;
    std::vector<std::uint8_t> file = *driveJournal::encodeHeader(
        {"serial", 0, settings.serial.disks[0].imagePath.toStdString(), 512, common::ContentHash::of(base)},
        salt);
    file.resize(driveJournal::slotOffset(1), 0);
    driveJournal::encodeRecord(std::span(file).subspan(driveJournal::slotOffset(0), driveJournal::recordSize),
                               salt, 0, 1, 0, sectorOf(5));
    driveJournal::encodeStopMark(
        std::span(file).subspan(driveJournal::stopMarkOffset, driveJournal::stopMarkSize), salt, 3);
    QDir().mkpath(next.journalFolder());
    QFile journal(next.journalFolder() + "/left.journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(reinterpret_cast<const char*>(file.data()), qint64(file.size()));
    journal.close();

    run(next.start());
    EXPECT_EQ(recoveryFiles(next), QStringList{"0-serial-TS0-a.dsk"});
    ASSERT_TRUE(next.recoveryNotice());
    EXPECT_TRUE(next.recoveryNotice()->contains("The journal of serial TS0 (a.dsk) could not be written for "
                                                "a while, so 3 changes the guest made after "
                                                "that are missing from its recovery copy."))
        << next.recoveryNotice()->toStdString();
}

} // namespace

namespace {

// One ending of a session whose guest wrote 'W' into sector 1 of a.dsk, then the next start.
class GuestChangeRulesTest : public JournaledWorkspaceTest {
  protected:
    struct Next {
        QStringList journals;                    // left in the journals' folder
        std::map<QString, QByteArray> recovered; // every recovery file by name
        QString notice;                          // empty: none
    };

    // Fresh folders with one profile on a.dsk (512 zero bytes), a session whose guest wrote.
    Model& writtenSession() {
        models.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(QFileInfo(profilesFile()).path()).removeRecursively();
        imagePath = image("a.dsk");
        TessarineProfileSettings settings;
        settings.serial.disks = {{0, imagePath, {}}};
        writeProfile(settings);
        Model& workspace = journaledModel();
        run(workspace.start());
        EXPECT_EQ(
            workspace.session()->serialDriver().host().firstDrive(0)->writeSector(1, sectorOf('W'), false),
            0);
        return workspace;
    }

    // A file where the Recovery folder should be: no copy can be written there.
    void blockRecovery(const Model& workspace, bool blocked) {
        if (blocked) {
            QDir().mkpath(QFileInfo(workspace.recoveryFolder()).path());
            writeFileBytes(workspace.recoveryFolder(), "in the way");
        } else {
            QFile::remove(workspace.recoveryFolder());
        }
    }

    // The program ends without a close (a crash): nothing is decided.
    void crash() {
        models.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        journals->flushNow();
    }

    Next startAgain() {
        crash(); // whatever the ending left, the process is gone
        Model& next = journaledModel();
        run(next.start());
        Next found{journalFiles(next), {}, next.recoveryNotice().value_or(QString())};
        QDir root(next.recoveryFolder());
        for (const QString& batch : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QString& name : QDir(root.filePath(batch)).entryList(QDir::Files)) {
                found.recovered[name] = readFileBytes(QDir(root.filePath(batch)).filePath(name));
            }
        }
        models.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return found;
    }

    // a.dsk as the guest left it: its zero bytes with sector 1 written.
    static QByteArray written(QByteArray base) {
        base.replace(256, 256, QByteArray(256, 'W'));
        return base;
    }

    static QByteArray fileIn(const Next& next, const QString& name) {
        const auto found = next.recovered.find(name);
        return found == next.recovered.end() ? QByteArray() : found->second;
    }

    QString imagePath;
};

// Each way a session can end, and what the next start finds of the guest's change: nothing the
// user dropped comes back, a failed copy leaves the journal with its drive so that a later good
// close makes the only copy, a journal whose image file is away waits for it, one whose image file
// changed is kept beside that file with the changes over it, and a damaged record costs only its
// own change.
TEST_F(GuestChangeRulesTest, EachEndingKeepsTheGuestsChangeOnceOrDropsItAsTheUserChose) {
    const QString unexpected = startupRecovery::unexpectedEndText;
    const QString copyName = QStringLiteral("0-serial-TS0-a.dsk");
    const auto closes = [](Model& workspace, Model::Keeping keeping, bool expected) {
        EXPECT_EQ(run(workspace.closeWindow(keeping)), expected);
    };
    // A refused close, then a good one: one copy, and the next start found no crash.
    const auto oneCopyNoCrash = [&](const Next& next) {
        EXPECT_TRUE(next.journals.isEmpty());
        EXPECT_EQ(next.recovered.size(), 1u);
        EXPECT_EQ(fileIn(next, copyName), written(QByteArray(512, '\0')));
        EXPECT_FALSE(next.notice.contains(unexpected)) << next.notice.toStdString();
    };

    struct Row {
        const char* ending;
        std::function<void()> run;
    };
    const Row rows[] = {
        {"Quit Without Keeping Changes, confirmed after a refused quit",
         [&] {
             Model& workspace = writtenSession();
             blockRecovery(workspace, true);
             closes(workspace, {}, false);
             ASSERT_TRUE(workspace.keepFailure());
             closes(workspace, {Model::Keeping::Kind::nothing, {}}, true);
             blockRecovery(workspace, false);
             const Next next = startAgain();
             EXPECT_TRUE(next.journals.isEmpty());
             EXPECT_TRUE(next.recovered.empty());
             EXPECT_TRUE(next.notice.isEmpty()) << next.notice.toStdString();
         }},
        {"a copy into the Recovery folder failed, then a good close",
         [&] {
             Model& workspace = writtenSession();
             blockRecovery(workspace, true);
             closes(workspace, {}, false);
             blockRecovery(workspace, false);
             closes(workspace, {}, true);
             oneCopyNoCrash(startAgain());
         }},
        {"a copy into a chosen folder failed, then a good close",
         [&] {
             Model& workspace = writtenSession();
             const QString notAFolder =
                 QString::fromStdString(folder.write("not a folder", std::vector<std::uint8_t>{1}));
             closes(workspace, {Model::Keeping::Kind::chosenFolder, notAFolder}, false);
             closes(workspace, {}, true);
             oneCopyNoCrash(startAgain());
         }},
        {"deleting the profile failed at its copy, then a good close",
         [&] {
             Model& workspace = writtenSession();
             run(workspace.createProfile(QStringLiteral("Other"), false));
             const QUuid written = workspace.state()->activeProfileID;
             blockRecovery(workspace, true);
             run(workspace.deleteProfile(written));
             EXPECT_TRUE(workspace.error());
             blockRecovery(workspace, false);
             closes(workspace, {}, true);
             oneCopyNoCrash(startAgain());
         }},
        {"the image file was away at the next start, and back at the one after",
         [&] {
             writtenSession();
             crash();
             const QString away = imagePath + ".away";
             ASSERT_TRUE(QFile::rename(imagePath, away));
             const Next waiting = startAgain();
             EXPECT_EQ(waiting.journals.size(), 1);
             EXPECT_TRUE(waiting.recovered.empty());
             EXPECT_TRUE(waiting.notice.contains(unexpected)) << waiting.notice.toStdString();
             EXPECT_TRUE(
                 waiting.notice.contains(QStringLiteral("wait for its image file “%1”").arg(imagePath)))
                 << waiting.notice.toStdString();
             ASSERT_TRUE(QFile::rename(away, imagePath));
             const Next back = startAgain();
             oneCopyNoCrash(back);
             EXPECT_TRUE(back.notice.contains(QStringLiteral("waited for its image file")))
                 << back.notice.toStdString();
         }},
        {"the image file changed before the next start",
         [&] {
             writtenSession();
             crash();
             QByteArray changed(512, '\0');
             changed[0] = 'C';
             writeFileBytes(imagePath, changed);
             const Next next = startAgain();
             EXPECT_TRUE(next.journals.isEmpty());
             const QString overChanged = QStringLiteral("0-serial-TS0-a (changes over the changed file).dsk");
             EXPECT_EQ(next.recovered.size(), 2u);
             EXPECT_EQ(fileIn(next, overChanged), written(changed));
             EXPECT_TRUE(next.recovered.count(copyName + ".journal"));
             EXPECT_TRUE(next.notice.contains(overChanged)) << next.notice.toStdString();
             EXPECT_TRUE(next.notice.contains(copyName + ".journal")) << next.notice.toStdString();
         }},
        {"one record in the middle of the journal was damaged",
         [&] {
             Model& workspace = writtenSession();
             TessarineHost& host = workspace.session()->serialDriver().host();
             ASSERT_EQ(host.firstDrive(0)->writeSector(0, sectorOf('X'), false), 0);
             ASSERT_EQ(host.firstDrive(0)->writeSector(1, sectorOf('Y'), false), 0);
             const QString journal =
                 QDir(workspace.journalFolder()).filePath(journalFiles(workspace).value(0));
             crash();
             QFile file(journal);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // A byte of the second record's sector (LSN 0); the third (LSN 1 again) is the latest.
             ASSERT_TRUE(file.seek(qint64(driveJournal::slotOffset(1) + 40)));
             ASSERT_EQ(file.write("\x01", 1), 1);
             file.close();
             const Next next = startAgain();
             EXPECT_TRUE(next.journals.isEmpty());
             QByteArray expected(512, '\0');
             expected.replace(256, 256, QByteArray(256, 'Y'));
             EXPECT_EQ(fileIn(next, copyName), expected);
             EXPECT_TRUE(next.recovered.count(copyName + ".journal"));
             EXPECT_TRUE(
                 next.notice.contains(QStringLiteral("serial TS0 (a.dsk) is damaged: 1 change could not "
                                                     "be recovered")))
                 << next.notice.toStdString();
             EXPECT_FALSE(next.notice.contains(QStringLiteral("cut short"))) << next.notice.toStdString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ending);
        row.run();
    }
}

} // namespace
