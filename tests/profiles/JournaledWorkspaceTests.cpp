#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>

#include "Drivers/DriveJournalFolder.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "WorkspaceTestSupport.h"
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

    Model& journaledModel() {
        Model::Services s = services();
        s.makeDocument = [this] {
            TessarineHostEnvironment environment{env.scheduler, env.clock, env.console, {}, {}};
            environment.driveJournals = journals;
            return std::make_unique<TessarineDocument>(environment, ports,
                                                       TessarineDocument::ConnectionType::serial);
        };
        models.push_back(std::make_unique<Model>(s, profilesFile(), false, false, ordinaryLaunch()));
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
             EXPECT_NE(host.textCommands().processTessarineAPICommand("ts disk write 0").find("OK"),
                       std::string::npos);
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

} // namespace
