#include "WorkspaceTestSupport.h"

#include <QJsonDocument>
#include <algorithm>

#include "profiles/TessarineProfileRuntime.h"

namespace {

using namespace workspaceTesting;
namespace runtime = TessarineProfileRuntime;

std::array<std::uint8_t, 256> sectorOf(std::uint8_t fill) {
    std::array<std::uint8_t, 256> sector{};
    sector.fill(fill);
    return sector;
}

QByteArray imageWithSector(std::uint8_t fill, int lsn) {
    QByteArray image(512, '\0');
    image.replace(lsn * 256, 256, QByteArray(256, static_cast<char>(fill)));
    return image;
}

// Every file of every batch under root, by batch then file name.
std::map<QString, std::map<QString, QByteArray>> batchesIn(const QString& root) {
    std::map<QString, std::map<QString, QByteArray>> batches;
    for (const QFileInfo& batch : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo& file : QDir(batch.filePath()).entryInfoList(QDir::Files)) {
            batches[batch.fileName()][file.fileName()] = readFileBytes(file.filePath());
        }
    }
    return batches;
}

class WorkspaceEndingTest : public WorkspaceModelTest {
  protected:
    // Three profiles: A (active) with serial TS0 and TS1, B with network TS0, C with serial TS0.
    void writeThreeProfiles() {
        TessarineProfileState state = stateWithProfiles({"A", "B", "C"});
        state.profiles[0].settings.serial.disks = {{0, image("a0.dsk"), {}}, {1, image("a1.dsk"), {}}};
        state.profiles[1].settings.connectionType = TessarineProfileSettings::ConnectionType::network;
        state.profiles[1].settings.network.disks = {{0, image("b0.dsk"), {}}};
        state.profiles[2].settings.connectionType = TessarineProfileSettings::ConnectionType::network;
        state.profiles[2].settings.network.disks = {{0, image("c0.dsk"), {}}};
        state.profiles[2].settings.network.ipAddress = QStringLiteral("127.0.0.1");
        state.profiles[2].settings.network.ipPort = 9;
        state.profiles[2].settings.network.autoConnect = true;
        for (const TessarineProfile& profile : state.profiles) {
            ids.push_back(profile.id);
        }
        QDir().mkpath(QFileInfo(profilesFile()).path());
        writeFileBytes(profilesFile(), profileCoding::encode(state));
    }
    std::shared_ptr<VirtualDrive> drive(Model& model, int index) {
        TessarineDocument& doc = *model.session();
        const bool network = doc.connectionType() == TessarineDocument::ConnectionType::network;
        return (network ? doc.tcpDriver().host() : doc.serialDriver().host()).virtualDrives.get().at(index);
    }
    QString imageFile(const std::string& name) { return QString::fromStdString(folder.file(name)); }

    std::vector<QUuid> ids;
    std::vector<Model::UnappliedEdits> edits;
};

// A signal's close is refused by nothing: with B's session cached, A's TS1 leased to the editor,
// and a switch to C waiting for its images, one batch holds every guest-changed disk of every
// session as the guest sees it and the editor's unapplied edits; the image files are untouched and
// nothing connects afterwards. The next start's notice counts the unapplied edits.
TEST_F(WorkspaceEndingTest, ASignalsCloseKeepsEverySessionsChangesWhileLeasedAndBusy) {
    writeThreeProfiles();
    Model::Services s = services();
    s.unappliedEdits = [this] { return edits; };
    models.push_back(std::make_unique<Model>(s, profilesFile(), true, false, ordinaryLaunch()));
    Model& workspace = *models.back();
    run(workspace.start());

    run(workspace.selectProfile(ids[1]));
    ASSERT_EQ(workspace.state()->activeProfileID, ids[1]);
    ASSERT_EQ(drive(workspace, 0)->writeSector(1, sectorOf(0xB0), false), 0);
    run(workspace.selectProfile(ids[0]));
    ASSERT_EQ(workspace.state()->activeProfileID, ids[0]);
    ASSERT_EQ(drive(workspace, 0)->writeSector(0, sectorOf(0xA0), false), 0);
    ASSERT_EQ(drive(workspace, 1)->writeSector(1, sectorOf(0xA1), false), 0);
    QCoro::Task<> switching = workspace.selectProfile(ids[2]);
    ASSERT_TRUE(workspace.busy());
    VirtualDrive::EditorLease lease = drive(workspace, 1)->beginEditorLease();
    edits = {{1, imageFile("a1.dsk"), imageWithSector(0xED, 0)}};

    const Model::Ending ending = workspace.closeForSignal();

    EXPECT_FALSE(ending.lost);
    EXPECT_FALSE(ending.usedFallback);
    EXPECT_TRUE(ending.failures.isEmpty()) << ending.failures.join('\n').toStdString();
    EXPECT_EQ(ending.folder, workspace.recoveryFolder());
    const auto batches = batchesIn(workspace.recoveryFolder());
    ASSERT_EQ(batches.size(), 1u);
    const std::map<QString, QByteArray> expected{
        {"0-serial-TS0-a0.dsk", imageWithSector(0xA0, 0)},
        {"1-serial-TS1-a1.dsk", imageWithSector(0xA1, 1)},
        {"2-network-TS0-b0.dsk", imageWithSector(0xB0, 1)},
        {"3-serial-TS1-a1 (unapplied edits).dsk", imageWithSector(0xED, 0)},
    };
    EXPECT_EQ(batches.begin()->second, expected);
    EXPECT_EQ(ending.files.size(), 4);
    for (const char* name : {"a0.dsk", "a1.dsk", "b0.dsk"}) {
        EXPECT_EQ(readFileBytes(imageFile(name)), QByteArray(512, '\0')) << name;
    }

    // The editor ends and the switch runs to its end, but the ended workspace connects nothing
    // (C asks to connect at once).
    drive(workspace, 1)->finishEditorLease(lease.token, std::nullopt);
    run(std::move(switching));
    ASSERT_EQ(workspace.state()->activeProfileID, ids[2]);
    EXPECT_FALSE(workspace.session()->tcpDriver().connectionRequested());

    Model& restarted = model();
    run(restarted.start());
    EXPECT_EQ(restarted.recoveryNotice(), Model::recoveryNotice(1));
    EXPECT_NE(Model::recoveryNotice(1), Model::recoveryNoticeText);
}

// Where an ending's copies go when folders fail (an I/O error, a full disk, a read-only folder):
// the first folder that takes them, named; when none does, everything tried is named and the
// ending says the changes are lost. Nothing is written when nothing changed.
TEST_F(WorkspaceEndingTest, AnEndingThatCannotWriteTheRecoveryFolderUsesAFallbackOrSaysAllIsLost) {
    struct Case {
        const char* name;
        bool changed;
        std::vector<int> failing; // indices into {Recovery, first fallback, second fallback}
        int expectedFolder;       // -1: none
        bool lost;
    };
    const std::vector<Case> cases{
        {"the Recovery folder takes them", true, {}, 0, false},
        {"an I/O error moves them to the first fallback", true, {0}, 1, false},
        {"a full first fallback moves them to the second", true, {0, 1}, 2, false},
        {"no folder takes them", true, {0, 1, 2}, -1, true},
        {"nothing changed", false, {0, 1, 2}, -1, false},
    };
    for (const Case& c : cases) {
        TessarineProfileSettings settings;
        settings.serial.disks = {{0, image("a.dsk"), {}}};
        writeProfile(settings);
        const QStringList fallbacks{imageFile(std::string("fallback-1-") + c.name),
                                    imageFile(std::string("fallback-2-") + c.name)};
        Model::Services s = services();
        s.fallbackRecoveryFolders = fallbacks;
        QStringList roots;
        const std::vector<int> failing = c.failing;
        s.writeRecovery = [&roots, failing](const std::vector<runtime::RecoverySnapshot>& snapshots,
                                            const QString& root) -> runtime::FilesOutcome {
            roots.append(root);
            const int index = static_cast<int>(roots.size()) - 1;
            if (std::find(failing.begin(), failing.end(), index) != failing.end()) {
                return FileError::writing(root.toStdString(), index == 1 ? ENOSPC : EIO);
            }
            return runtime::preserveRecoveryNow(snapshots, root);
        };
        models.push_back(std::make_unique<Model>(s, profilesFile(), false, false, ordinaryLaunch()));
        Model& workspace = *models.back();
        run(workspace.start());
        if (c.changed) {
            ASSERT_EQ(drive(workspace, 0)->writeSector(0, sectorOf(1), false), 0);
        }
        const QStringList all{workspace.recoveryFolder(), fallbacks[0], fallbacks[1]};

        const Model::Ending ending = workspace.closeForSignal();

        EXPECT_EQ(ending.lost, c.lost) << c.name;
        EXPECT_EQ(ending.folder, c.expectedFolder < 0 ? QString() : all[c.expectedFolder]) << c.name;
        EXPECT_EQ(ending.usedFallback, c.expectedFolder > 0) << c.name;
        EXPECT_EQ(ending.files.size(), c.expectedFolder < 0 ? 0 : 1) << c.name;
        const int tried = !c.changed ? 0 : c.expectedFolder < 0 ? 3 : c.expectedFolder + 1;
        EXPECT_EQ(roots, all.mid(0, tried)) << c.name;
        ASSERT_EQ(ending.failures.size(), c.changed ? std::min<qsizetype>(c.failing.size(), 3) : 0) << c.name;
        for (qsizetype i = 0; i < ending.failures.size(); ++i) {
            EXPECT_TRUE(ending.failures[i].startsWith(all[i] + ": ")) << ending.failures[i].toStdString();
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(batchesIn(all[i]).size(), i == c.expectedFolder ? 1u : 0u) << c.name << " " << i;
        }

        // The next start names the folder that holds the copies, until the notice is dismissed.
        Model::Services later = services();
        later.fallbackRecoveryFolders = fallbacks;
        models.push_back(std::make_unique<Model>(later, profilesFile(), false, false, ordinaryLaunch()));
        Model& restarted = *models.back();
        run(restarted.start());
        const std::optional<QString> notice =
            c.expectedFolder < 0    ? std::nullopt
            : c.expectedFolder == 0 ? std::optional(Model::recoveryNoticeText)
                                    : std::optional(Model::recoveryNotice(0, {all[c.expectedFolder]}, false));
        EXPECT_EQ(restarted.recoveryNotice(), notice) << c.name;
        run(restarted.dismissRecoveryNotice());
        EXPECT_FALSE(restarted.recoveryNotice()) << c.name;
        QDir(workspace.recoveryFolder()).removeRecursively();
    }
}

// A quit whose profile save fails (here the file was changed by another program) still writes
// the recovery copies before it is refused for the save; when the copies cannot be written either,
// the refusal names their folder, so that the ways out of it are offered.
TEST_F(WorkspaceEndingTest, AFailingProfileSaveNeverStopsTheCopiesOfAQuit) {
    for (bool recoveryWritable : {true, false}) {
        TessarineProfileSettings settings;
        settings.serial.disks = {{0, image("a.dsk"), {}}};
        writeProfile(settings);
        Model::Services s = services();
        s.writeRecovery = [recoveryWritable](const std::vector<runtime::RecoverySnapshot>& snapshots,
                                             const QString& root) -> runtime::FilesOutcome {
            if (!recoveryWritable) {
                return FileError::writing(root.toStdString(), EROFS);
            }
            return runtime::preserveRecoveryNow(snapshots, root);
        };
        models.push_back(std::make_unique<Model>(s, profilesFile(), false, false, ordinaryLaunch()));
        Model& workspace = *models.back();
        run(workspace.start());
        ASSERT_EQ(drive(workspace, 0)->writeSector(0, sectorOf(1), false), 0);
        writeFileBytes(profilesFile(),
                       QJsonDocument::fromJson(readFileBytes(profilesFile())).toJson(QJsonDocument::Compact));
        setPortName(workspace, QStringLiteral("ttyS1"));

        EXPECT_FALSE(run(workspace.closeWindow())) << recoveryWritable;
        EXPECT_EQ(batchesIn(workspace.recoveryFolder()).size(), recoveryWritable ? 1u : 0u);
        EXPECT_EQ(workspace.keepFailure().has_value(), !recoveryWritable);
        if (recoveryWritable) {
            EXPECT_EQ(workspace.error(), userMessage(TessarineProfileStoreError(
                                             TessarineProfileStoreError::Case::externalChange)));
        } else {
            EXPECT_EQ(workspace.keepFailure()->folder, workspace.recoveryFolder());
        }
        EXPECT_FALSE(workspace.suspended());
        QDir(workspace.recoveryFolder()).removeRecursively();
    }
}

} // namespace
