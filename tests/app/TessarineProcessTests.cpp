#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "FakeGuest.h"
#include "LoopbackGuestProfile.h"

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "app_process_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The real program in empty home and XDG folders, with one profile whose network transport
// connects at launch to a fake guest and whose drive 0 holds a small image.
struct RunningProgram {
    explicit RunningProgram(std::uint16_t guestPort) {
        application();
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const QString path = folder.filePath(QString::fromUtf8(name));
            QDir().mkpath(path);
            QFile::setPermissions(path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            environment.insert(QString::fromUtf8(name), path);
        }
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("TESSARINE_TEST_RUN");
        environment.insert("TESSARINE_COMPANION_FOLDER", folder.filePath("companion"));

        image = folder.filePath("guest.dsk");
        QFile file(image);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(256 * 18, '\xE5'));
        file.close();

        profiles = loopbackguest::writeProfiles(environment.value("XDG_DATA_HOME"),
                                                loopbackguest::profile(guestPort, image, "Default"));

        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TESSARINE_PATH), {});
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
