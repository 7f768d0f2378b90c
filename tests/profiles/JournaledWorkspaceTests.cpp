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
