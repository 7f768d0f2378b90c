#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <map>
#include <thread>
#include <unistd.h>

#include "FakeGuest.h"
#include "IsolatedProgramEnvironment.h"
#include "LoopbackGuestProfile.h"
#include "TestApplication.h"

namespace {

QCoreApplication& application() {
    return testApplication();
}

// The real program in empty home and XDG folders, with one profile whose network transport
// connects at launch to a fake guest and whose drive 0 holds a small image.
struct RunningProgram {
    // The program at `path` with `arguments`; with a `firstImage`, drive 0 holds a copy of it and
    // drive 1 the small image.
    explicit RunningProgram(std::uint16_t guestPort, const QString& path = QStringLiteral(TESSARINE_PATH),
                            const QStringList& arguments = {}, const QString& firstImage = {},
                            QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        application();
        environment = isolatedProgramEnvironment(folder);

        image = folder.filePath("guest.dsk");
        QFile file(image);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(256 * 18, '\xE5'));
        file.close();

        TessarineProfile profile = loopbackguest::profile(guestPort, image, "Default");
        if (!firstImage.isEmpty()) {
            // The disk editor is offered when the companion application of our version is
            // installed: its desktop entry is enough.
            const QString applications = environment.value("XDG_DATA_HOME") + "/applications";
            QDir().mkpath(applications);
            QFile entry(applications + "/com.quenbury.yarrowplus.mac.desktop");
            entry.open(QIODevice::WriteOnly);
            entry.write(
                "[Desktop Entry]\nType=Application\nName=Companion\nExec=/bin/true\nTryExec=/bin/true\n"
                "X-Bundle-Identifier=com.quenbury.yarrowplus.mac\nX-YarrowCompanionProtocolVersion=1\n"
                "X-Short-Version=" TESSARINE_SHORT_VERSION "\n");
            entry.close();
            first = folder.filePath("first.dsk");
            QFile::copy(firstImage, first);
            QFile::setPermissions(first, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            profile.settings.network.disks = {{0, first, {}}, {1, image, {}}};
        }
        profiles = loopbackguest::writeProfiles(environment.value("XDG_DATA_HOME"), profile);

        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(channels);
        process.start(path, arguments);
    }

    // Waits for the line the holding program writes once it holds its drive.
    bool holding() {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(60000)) {
                return false;
            }
        }
        return process.readLine().trimmed() == "holding";
    }

    // Every recovery file by batch, then by file name.
    std::map<QString, std::map<QString, QByteArray>> recoveryBatches() const {
        std::map<QString, std::map<QString, QByteArray>> batches;
        for (const QString& file : recoveryFiles()) {
            QFile read(file);
            read.open(QIODevice::ReadOnly);
            const QFileInfo info(file);
            batches[info.dir().dirName()][info.fileName()] = read.readAll();
        }
        return batches;
    }

    ~RunningProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QStringList recoveryFiles() const {
        QStringList files;
        QDirIterator it(profiles + "/Recovery", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << it.next();
        }
        return files;
    }

    QTemporaryDir folder;
    QProcessEnvironment environment;
    QString image;
    QString first;
    QString profiles;
    QProcess process;
};

FakeGuest::Bytes writeFrame(std::uint8_t drive, std::uint32_t lsn, std::uint8_t fill) {
    FakeGuest::Bytes frame(263, fill);
    frame[0] = 0x57;
    frame[1] = drive;
    frame[2] = static_cast<std::uint8_t>(lsn >> 16);
    frame[3] = static_cast<std::uint8_t>(lsn >> 8);
    frame[4] = static_cast<std::uint8_t>(lsn);
    const std::uint16_t sum = FakeGuest::checksum(std::span<const std::uint8_t>(frame.data() + 5, 256));
    frame[261] = static_cast<std::uint8_t>(sum >> 8);
    frame[262] = static_cast<std::uint8_t>(sum);
    return frame;
}

} // namespace

// SIGTERM runs the normal quit: the guest-changed disk leaves a recovery copy and the program
// ends with status 0, also while the guest has a request half-sent.
TEST(TessarineProcess, TerminationSignalLeavesRecoveryCopiesOfGuestChangedDisks) {
    for (bool halfSent : {false, true}) {
        FakeGuest guest;
        RunningProgram program(guest.port());
        ASSERT_TRUE(program.process.waitForStarted(15000));
        ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
        ASSERT_TRUE(guest.send(writeFrame(0, 3, 0x42)));
        const auto status = guest.receive(1, std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ((*status)[0], 0);
        if (halfSent) {
            const FakeGuest::Bytes frame = writeFrame(0, 4, 0x43);
            ASSERT_TRUE(guest.send(std::span<const std::uint8_t>(frame.data(), 100)));
            // Let the program take the half frame in (nothing answers it).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(program.process.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.process.waitForFinished(30000));
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << halfSent;
        EXPECT_EQ(program.process.exitCode(), 0) << halfSent;
        EXPECT_FALSE(program.recoveryFiles().isEmpty()) << "no recovery copy; half sent: " << halfSent;
        // The image file itself is never written by the guest.
        QFile original(program.image);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), QByteArray(256 * 18, '\xE5'));
    }
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray sectorOf(const QByteArray& image, int lsn) {
    return image.mid(lsn * 256, 256);
}

} // namespace

// A termination signal while drive 0 is held (the disk editor open on it with an unapplied import,
// or a disk transfer's lease) ends the program with status 0 within its ten-second bound, and one
// recovery batch holds both drives as the guest wrote them, and the editor's working image beside
// them; the image files keep their bytes.
TEST(TessarineProcess, ASignalWhileADriveIsHeldKeepsEveryGuestChangeAndTheUnappliedEdits) {
    struct Case {
        int signal;
        bool editor;
    };
    const QString fixture = QStringLiteral(TESSARINE_FIXTURES "/decb/memtest2023_decb.dsk");
    for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGHUP, true}, Case{SIGTERM, false}}) {
        const std::string row = std::string(strsignal(c.signal)) + (c.editor ? " editor" : " transfer");
        FakeGuest guest;
        QTemporaryDir files;
        const QString imported = files.filePath("NOTES.TXT");
        {
            QFile notes(imported);
            ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
            notes.write("KEPT ACROSS A SIGNAL\r");
        }
        RunningProgram program(guest.port(), QStringLiteral(HOLDING_PROGRAM_PATH),
                               c.editor ? QStringList{"--edit", imported} : QStringList{"--hold"}, fixture);
        ASSERT_TRUE(program.process.waitForStarted(15000)) << row;
        ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << row;
        for (const auto& [drive, fill] : {std::pair<std::uint8_t, std::uint8_t>{1, 0x42}, {0, 0x24}}) {
            ASSERT_TRUE(guest.send(writeFrame(drive, 3, fill))) << row;
            const auto status = guest.receive(1, std::chrono::seconds(30));
            ASSERT_TRUE(status.has_value()) << row;
            ASSERT_EQ((*status)[0], 0) << row << " drive " << int(drive);
        }
        ASSERT_TRUE(program.holding()) << row;

        ASSERT_EQ(::kill(static_cast<pid_t>(program.process.processId()), c.signal), 0);
        // The program's own deadline ends it within ten seconds of the signal.
        ASSERT_TRUE(program.process.waitForFinished(10000)) << row;
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << row;
        EXPECT_EQ(program.process.exitCode(), 0) << row;

        const QByteArray original = fileBytes(fixture);
        EXPECT_EQ(fileBytes(program.image), QByteArray(256 * 18, '\xE5')) << row;
        EXPECT_EQ(fileBytes(program.first), original) << row;
        const auto batches = program.recoveryBatches();
        ASSERT_EQ(batches.size(), 1u) << row;
        const std::map<QString, QByteArray>& batch = batches.begin()->second;
        ASSERT_EQ(batch.size(), c.editor ? 3u : 2u) << row;
        const QByteArray drive0 = batch.at("0-network-TS0-first.dsk");
        const QByteArray drive1 = batch.at("1-network-TS1-guest.dsk");
        EXPECT_EQ(sectorOf(drive1, 3), QByteArray(256, '\x42')) << row;
        EXPECT_EQ(sectorOf(drive0, 3), QByteArray(256, '\x24')) << row;
        // The guest's image, not the editor's: apart from the guest's sector it is the file.
        EXPECT_EQ(drive0.size(), original.size()) << row;
        EXPECT_EQ(drive0.left(3 * 256) + drive0.mid(4 * 256), original.left(3 * 256) + original.mid(4 * 256))
            << row;
        if (c.editor) {
            const QByteArray edited = batch.at("2-network-TS0-first (unapplied edits).dsk");
            EXPECT_EQ(sectorOf(edited, 3), QByteArray(256, '\x24')) << row;
            EXPECT_TRUE(edited.contains("KEPT ACROSS A SIGNAL")) << row;
            EXPECT_FALSE(drive0.contains("KEPT ACROSS A SIGNAL")) << row;
        }
        // The editor's working folder went with the orderly end: a later start finds nothing to
        // keep a second time, and does not take the session for one that ended unexpectedly.
        EXPECT_EQ(QDir(program.environment.value("TMPDIR"))
                      .entryList({"YarrowDiskEditor-*"}, QDir::Dirs | QDir::NoDotAndDotDot),
                  QStringList())
            << row;
        // Nor a journal of changes that are in the batch already.
        EXPECT_EQ(QDir(program.profiles + "/Journals").entryList({"*.journal"}, QDir::Files), QStringList())
            << row;
    }
}

// A signal when the Recovery folder cannot be written (here a file stands in its place, which
// fails for every user) keeps the copies in the first fallback folder that takes them and says so
// on standard error; when no folder takes them it says they are lost and ends with a non-zero
// status.
TEST(TessarineProcess, ASignalThatCannotWriteTheRecoveryFolderUsesAFallbackOrSaysSo) {
    for (bool fallbackWritable : {true, false}) {
        FakeGuest guest;
        RunningProgram program(guest.port(), QStringLiteral(TESSARINE_PATH), {}, {},
                               QProcess::SeparateChannels);
        ASSERT_TRUE(program.process.waitForStarted(15000));
        const QString home = program.environment.value("HOME");
        const QString fallback = home + "/Tessarine Recovery";
        QStringList blocked{program.profiles + "/Recovery"};
        if (!fallbackWritable) {
            blocked << fallback
                    << program.environment.value("TMPDIR") +
                           QStringLiteral("/Tessarine Recovery-%1").arg(::getuid());
        }
        for (const QString& path : blocked) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        }
        ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
        ASSERT_TRUE(guest.send(writeFrame(0, 3, 0x42)));
        const auto status = guest.receive(1, std::chrono::seconds(30));
        ASSERT_TRUE(status.has_value());
        ASSERT_EQ((*status)[0], 0);

        ASSERT_EQ(::kill(static_cast<pid_t>(program.process.processId()), SIGTERM), 0);
        ASSERT_TRUE(program.process.waitForFinished(30000));
        const QString errors = QString::fromUtf8(program.process.readAllStandardError());
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(errors.contains(program.profiles + "/Recovery")) << errors.toStdString();
        if (fallbackWritable) {
            EXPECT_EQ(program.process.exitCode(), 0);
            EXPECT_TRUE(errors.contains("recovery copies were kept in " + fallback)) << errors.toStdString();
            QStringList copies;
            QDirIterator it(fallback, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                copies << it.next();
            }
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(sectorOf(fileBytes(copies[0]), 3), QByteArray(256, '\x42'));
        } else {
            EXPECT_NE(program.process.exitCode(), 0);
            EXPECT_TRUE(errors.contains("could not be kept anywhere")) << errors.toStdString();
        }
        EXPECT_EQ(fileBytes(program.image), QByteArray(256 * 18, '\xE5'));
    }
}
