// What the user made survives the program's end: print jobs under way and unfinished, and a second
// launch on the same profiles. The real program runs in empty XDG folders with a fake guest.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#include "FakeGuest.h"
#include "IsolatedProgramEnvironment.h"
#include "LoopbackGuestProfile.h"
#include "TestApplication.h"

namespace {

QCoreApplication& application() {
    return testApplication();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Empty home and XDG folders, a printouts folder that print jobs are saved to (raw), and one
// profile whose network transport connects at launch to the guest and whose drive 0 holds a small
// image.
// `moreSettings` ends the settings file.
struct Folders {
    explicit Folders(std::uint16_t guestPort, const QByteArray& moreSettings = {}) {
        application();
        environment = isolatedProgramEnvironment(folder);
        printouts = folder.filePath("Printouts");
        config = environment.value("XDG_CONFIG_HOME") + "/Tessarine";
        QDir().mkpath(config);
        QFile defaults(config + "/Tessarine.conf");
        defaults.open(QIODevice::WriteOnly);
        settings = "[General]\nprinterSaveToFolder=true\nprinterFormat=raw\nprinterFolderPath=" +
                   printouts.toUtf8() + "\n" + moreSettings;
        defaults.write(settings);
        defaults.close();
        const QString image = folder.filePath("guest.dsk");
        QFile file(image);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(256 * 18, '\xE5'));
        file.close();
        profiles = loopbackguest::writeProfiles(environment.value("XDG_DATA_HOME"),
                                                loopbackguest::profile(guestPort, image, "Default"));
    }

    QString privateFolder(const QString& name) {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    QStringList printoutNames() const { return QDir(printouts).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
    QProcessEnvironment environment;
    QString printouts;
    QString config;
    QByteArray settings; // the settings file as written
    QString profiles;
};

struct Program {
    explicit Program(const QProcessEnvironment& environment) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(TESSARINE_PATH), {});
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool signalAndWait(int signal) {
        return ::kill(static_cast<pid_t>(process.processId()), signal) == 0 && process.waitForFinished(30000);
    }
    QProcess process;
};

FakeGuest::Bytes printFrames(const QByteArray& job) {
    FakeGuest::Bytes frames;
    frames.reserve(static_cast<std::size_t>(job.size()) * 2);
    for (char byte : job) {
        frames.push_back(0x50);
        frames.push_back(static_cast<std::uint8_t>(byte));
    }
    return frames;
}

// A job of every byte value, `size` bytes long.
QByteArray jobOf(qsizetype size) {
    QByteArray job(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        job[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return job;
}

// Types a command line on an open channel and polls until what the channel delivers holds
// `expected`, or the guest gives up.
bool typeCommand(FakeGuest& guest, std::uint8_t channel, const std::string& line,
                 const std::string& expected) {
    const std::string typed = line + "\r";
    FakeGuest::Bytes frame{0x64, channel, static_cast<std::uint8_t>(typed.size())};
    frame.insert(frame.end(), typed.begin(), typed.end());
    if (!guest.send(frame)) {
        return false;
    }
    std::string received;
    for (int poll = 0; poll < 2000 && received.find(expected) == std::string::npos; ++poll) {
        const auto reply = guest.send({0x43}) ? guest.receive(2, std::chrono::seconds(30)) : std::nullopt;
        if (!reply) {
            return false;
        }
        const std::uint8_t code = (*reply)[0];
        const std::uint8_t value = (*reply)[1];
        if (code == channel + 1) {
            received.push_back(static_cast<char>(value));
        } else if (code >= 0x11 && code <= 0x1F) {
            // A block waits on a channel: read it.
            const auto channelOf = static_cast<std::uint8_t>(code - 0x11);
            const auto block = guest.send({0x63, channelOf, value})
                                   ? guest.receive(value, std::chrono::seconds(30))
                                   : std::nullopt;
            if (!block) {
                return false;
            }
            if (channelOf == channel) {
                received.append(block->begin(), block->end());
            }
        } else {
            guest.receiveSome(FakeGuest::Timeout(50)); // nothing yet: the host may still be working
        }
    }
    return received.find(expected) != std::string::npos;
}

} // namespace

// A settings file with lines that do not read would lose them when a change rewrites it: the first
// change (here a guest saving its configuration) keeps the file's original bytes beside it and says
// where, and the program still ends in order.
TEST(TessarineEnding, APartlyUnreadableSettingsFileIsKeptBeforeItsFirstRewrite) {
    FakeGuest guest;
    Folders folders(guest.port(), "this line was written by hand\n[unclosed\n");
    Program program(folders.environment);
    ASSERT_TRUE(program.process.waitForStarted(15000));
    ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
    ASSERT_TRUE(guest.send({0x45, 0x02})); // opens the channel
    ASSERT_TRUE(typeCommand(guest, 0x02, "ts config set CMDCols 40", "set to '40'"));
    ASSERT_TRUE(typeCommand(guest, 0x02, "ts config save", "Configuration saved."));
    ASSERT_TRUE(program.signalAndWait(SIGTERM));
    EXPECT_EQ(program.process.exitCode(), 0);

    const QStringList kept = QDir(folders.config).entryList({"Tessarine.conf.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << QDir(folders.config).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(fileBytes(folders.config + "/" + kept[0]), folders.settings);
    EXPECT_NE(fileBytes(folders.config + "/Tessarine.conf"), folders.settings);
    const QString errors = QString::fromUtf8(program.process.readAllStandardError());
    EXPECT_TRUE(errors.contains("its original contents were kept in " + folders.config + "/" + kept[0]))
        << errors.toStdString();
}

// A print job flushed just before SIGTERM is saved whole before the program ends, and bytes printed
// without a flush are saved as a job at the end; either way the printouts folder holds exactly the
// job, no temporary file, and the program ends with status 0.
TEST(TessarineEnding, PrintJobsSurviveTheEnd) {
    struct Case {
        const char* name;
        qsizetype size;
        bool flushed;
        const char* saidOnStandardError; // empty: nothing required
    };
    const Case cases[] = {
        {"flushed 32 MiB job", 32 * 1024 * 1024, true, ""},
        {"unflushed bytes", 28 * 1024, false, "unfinished print job (28672 bytes) was ended at quit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGuest guest;
        Folders folders(guest.port());
        Program program(folders.environment);
        ASSERT_TRUE(program.process.waitForStarted(15000));
        ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
        const QByteArray job = jobOf(c.size);
        FakeGuest::Bytes frames = printFrames(job);
        if (c.flushed) {
            frames.push_back(0x46);
        }
        ASSERT_TRUE(guest.send(frames));
        // A sector read answered means every byte before it was taken in.
        const auto read = guest.readSector(0, 0, std::chrono::minutes(5));
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->status, 0);
        ASSERT_TRUE(program.signalAndWait(SIGTERM));
        EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.process.exitCode(), 0);

        const QStringList names = folders.printoutNames();
        ASSERT_EQ(names.size(), 1) << names.join(", ").toStdString();
        EXPECT_TRUE(names[0].startsWith("Tessarine-print-")) << names[0].toStdString();
        EXPECT_TRUE(fileBytes(folders.printouts + "/" + names[0]) == job);
        const QByteArray errors = program.process.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.saidOnStandardError)) << errors.toStdString();
    }
}

// A second launch on the same data folder, with a runtime folder of its own, raises the running
// program and ends (status 0) instead of opening a second session on the same profiles: the guest
// sees no second connection.
TEST(TessarineEnding, ASecondLaunchOnTheSameDataFolderRaisesTheFirst) {
    FakeGuest guest;
    Folders folders(guest.port());
    Program first(folders.environment);
    ASSERT_TRUE(first.process.waitForStarted(15000));
    ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60)));

    QProcessEnvironment secondEnvironment = folders.environment;
    secondEnvironment.insert("XDG_RUNTIME_DIR", folders.privateFolder("another-runtime"));
    Program second(secondEnvironment);
    ASSERT_TRUE(second.process.waitForFinished(60000)) << "the second launch runs a session of its own";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The one session still serves the guest.
    const auto read = guest.readSector(0, 0, std::chrono::seconds(30));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, 0);
    ASSERT_TRUE(first.signalAndWait(SIGTERM));
    EXPECT_EQ(first.process.exitCode(), 0);
}
