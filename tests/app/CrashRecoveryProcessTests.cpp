// The real program killed while a guest writes to two drives, and started again on the same
// folders: what the guest wrote comes back as recovery copies, as a quit would have left them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <array>
#include <csignal>
#include <functional>
#include <map>

#include "FakeGuest.h"
#include "IsolatedProgramEnvironment.h"
#include "LoopbackGuestProfile.h"
#include "Model/Drives/DriveJournalFormat.h"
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

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// Empty home and XDG folders kept for several runs of the program, and one network profile whose
// drives 0 and 1 hold two small images.
struct Folders {
    explicit Folders(std::uint16_t guestPort) {
        application();
        environment = isolatedProgramEnvironment(folder);
        images = {folder.filePath("first.dsk"), folder.filePath("second.dsk")};
        originals = {QByteArray(256 * 18, '\xE5'), QByteArray(256 * 18, '\x6D')};
        for (int drive = 0; drive < 2; ++drive) {
            writeFile(images[drive], originals[drive]);
        }
        TessarineProfile profile = loopbackguest::profile(guestPort, images[0], "Default");
        profile.settings.network.disks = {{0, images[0], {}}, {1, images[1], {}}};
        profiles = loopbackguest::writeProfiles(environment.value("XDG_DATA_HOME"), profile);
    }

    void start(QProcess& process) const {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TESSARINE_PATH), {});
    }

    QString journals() const { return profiles + "/Journals"; }

    QStringList journalFiles() const { return QDir(journals()).entryList({"*.journal"}, QDir::Files); }

    // The journal whose header names the image.
    QString journalOf(const QString& image) const {
        for (const QString& name : journalFiles()) {
            const QString path = journals() + "/" + name;
            if (fileBytes(path).left(driveJournal::recordsStart).contains(QFile::encodeName(image))) {
                return path;
            }
        }
        return {};
    }

    // Every file of the Recovery folder by its path below it.
    std::map<QString, QByteArray> recovery() const {
        std::map<QString, QByteArray> files;
        const QDir root(profiles + "/Recovery");
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[root.relativeFilePath(path)] = fileBytes(path);
        }
        return files;
    }

    QTemporaryDir folder;
    QProcessEnvironment environment;
    std::array<QString, 2> images;
    std::array<QByteArray, 2> originals;
    QString profiles;
};

QByteArray sector(char fill) {
    return QByteArray(256, fill);
}

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The guest's writes: two sectors of each drive, the last one growing the second image.
struct Write {
    std::uint8_t drive;
    std::uint32_t lsn;
    char fill;
};
constexpr Write writes[] = {{0, 3, 'A'}, {1, 2, 'B'}, {0, 5, 'C'}, {1, 20, 'D'}};

// An image as the writes (those `kept` allows) made it.
QByteArray written(const QByteArray& original, std::uint8_t drive,
                   const std::function<bool(const Write&)>& kept) {
    QByteArray image = original;
    for (const Write& write : writes) {
        if (write.drive != drive || !kept(write)) {
            continue;
        }
        const qsizetype end = qsizetype(write.lsn + 1) * 256;
        if (image.size() < end) {
            image.append(QByteArray(end - image.size(), '\xFF'));
        }
        image.replace(qsizetype(write.lsn) * 256, 256, sector(write.fill));
    }
    return image;
}

// The guest makes the writes; it is told each went through.
void writeEverything(FakeGuest& guest) {
    for (const Write& write : writes) {
        EXPECT_EQ(guest.writeSector(write.drive, write.lsn, bytesOf(sector(write.fill))),
                  std::optional<std::uint8_t>(0));
    }
}

bool allWrites(const Write&) {
    return true;
}

// The program serves the guest's writes, each acknowledged, and is killed (SIGKILL).
void killAfterEveryWrite(const Folders& folders, FakeGuest& guest) {
    QProcess killed;
    folders.start(killed);
    ASSERT_TRUE(killed.waitForStarted(15000));
    ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
    writeEverything(guest);
    ASSERT_EQ(::kill(static_cast<pid_t>(killed.processId()), SIGKILL), 0);
    ASSERT_TRUE(killed.waitForFinished(30000));
}

// The one recovery file whose path ends with the suffix, or none.
std::optional<QByteArray> recoveredEndingWith(const std::map<QString, QByteArray>& files,
                                              const QString& suffix) {
    std::optional<QByteArray> found;
    for (const auto& [path, bytes] : files) {
        if (path.endsWith(suffix)) {
            if (found) {
                return std::nullopt;
            }
            found = bytes;
        }
    }
    return found;
}

} // namespace

// A guest writes to two drives and the program is killed (SIGKILL) after the last write was
// acknowledged; the next start makes the journals recovery copies in one new batch and says the
// last session ended unexpectedly. What happened to the files between the two runs decides what
// each copy holds: nothing (every write), the second image changed (its journal kept, beside a copy
// of the changed file with the writes over it), the first journal's last record cut by the crash
// (every whole record before it), or the second journal's first record damaged (every other
// record, and the journal kept beside the copy). The same start sweeps a stray temporary file of a
// killed quit, an empty batch folder, and takes a stale editor working copy.
TEST(CrashRecoveryProcess, AKilledSessionsAcknowledgedWritesComeBackAtTheNextStart) {
    struct Case {
        const char* name;
        std::function<void(const Folders&)> meanwhile;
        // What the copy of drive 0 holds; none: no copy.
        std::function<bool(const Write&)> firstKept;
        // What the copy of drive 1 holds; none: no copy of the disk the guest wrote to.
        std::function<bool(const Write&)> secondKept;
        bool secondJournalKept; // in the batch
        const char* note;       // in the notice
    };
    const Case cases[] = {
        {"untouched", {}, allWrites, allWrites, false, nullptr},
        {"image changed",
         [](const Folders& folders) {
             QByteArray changed = folders.originals[1];
             changed[0] = 'X';
             writeFile(folders.images[1], changed);
         },
         allWrites, nullptr, true, "changed after the last session loaded it"},
        {"last record cut",
         [](const Folders& folders) {
             const QString journal = folders.journalOf(folders.images[0]);
             ASSERT_FALSE(journal.isEmpty());
             // The second record of drive 0 (LSN 5) only partly reached the file.
             QFile::resize(journal, qint64(driveJournal::recordsStart + driveJournal::recordSize + 100));
         },
         [](const Write& write) { return write.lsn != 5; }, allWrites, false, "was cut short"},
        {"damaged in the middle",
         [](const Folders& folders) {
             const QString journal = folders.journalOf(folders.images[1]);
             ASSERT_FALSE(journal.isEmpty());
             QFile file(journal);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.seek(qint64(driveJournal::recordsStart + 40));
             file.write("\x01", 1);
         },
         allWrites, [](const Write& write) { return write.lsn != 2; }, true,
         "is damaged: 1 change could not be recovered"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeGuest guest;
        Folders folders(guest.port());
        killAfterEveryWrite(folders, guest);
        ASSERT_EQ(folders.journalFiles().size(), 2);
        if (test.meanwhile) {
            test.meanwhile(folders);
        }
        // Leftovers of earlier endings: a quit killed while writing its copies, a recovery attempt
        // that failed at once, and a disk editor killed while open.
        const QString stale =
            folders.profiles + "/Recovery/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString empty =
            folders.profiles + "/Recovery/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(stale);
        QDir().mkpath(empty);
        writeFile(stale + "/.0-network-TS0-first.dsk.1A2B3C4D.tmp", "partial");
        const QString editor = folders.environment.value("TMPDIR") + "/YarrowDiskEditor-" +
                               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QDir().mkpath(editor);
        writeFile(editor + "/Working.dsk", "edited image");
        writeFile(editor + "/Volume.dsk", "volume");

        QProcess next;
        next.setReadChannel(QProcess::StandardOutput);
        folders.start(next);
        ASSERT_TRUE(next.waitForStarted(15000));
        QString notice;
        while (!notice.contains("ended unexpectedly") && next.waitForReadyRead(60000)) {
            while (next.canReadLine()) {
                const QString line = QString::fromUtf8(next.readLine());
                if (line.contains("ended unexpectedly")) {
                    notice = line;
                }
            }
        }
        ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
        ASSERT_TRUE(next.waitForFinished(30000));
        EXPECT_TRUE(notice.contains("Recovered guest disk changes are available in the Recovery folder"))
            << notice.toStdString();
        if (test.note) {
            EXPECT_TRUE(notice.contains(test.note)) << notice.toStdString();
        }

        const std::map<QString, QByteArray> recovered = folders.recovery();
        EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS0-first.dsk"),
                  std::optional(written(folders.originals[0], 0, test.firstKept)));
        EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS1-second.dsk"),
                  test.secondKept ? std::optional(written(folders.originals[1], 1, test.secondKept))
                                  : std::nullopt);
        EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS1-second.dsk.journal").has_value(),
                  test.secondJournalKept);
        // A changed image file gets the guest's sectors written over a copy of it, beside the journal.
        const std::optional<QByteArray> overChanged =
            recoveredEndingWith(recovered, "-network-TS1-second (changes over the changed file).dsk");
        if (std::string(test.name) == "image changed") {
            QByteArray changed = folders.originals[1];
            changed[0] = 'X';
            EXPECT_EQ(overChanged, std::optional(written(changed, 1, allWrites)));
        } else {
            EXPECT_EQ(overChanged, std::nullopt);
        }
        EXPECT_EQ(recoveredEndingWith(recovered, "-Disk editor working copy.dsk"),
                  std::optional(QByteArray("edited image")));
        // Every copy in one batch; the leftovers swept; nothing journaled is left behind.
        QSet<QString> batches;
        for (const auto& [path, bytes] : recovered) {
            batches.insert(path.section('/', 0, 0));
        }
        EXPECT_EQ(batches.size(), 1);
        EXPECT_FALSE(QDir(stale).exists());
        EXPECT_FALSE(QDir(empty).exists());
        EXPECT_FALSE(QDir(editor).exists());
        EXPECT_TRUE(folders.journalFiles().isEmpty());
        // The image files are never written.
        EXPECT_EQ(fileBytes(folders.images[0]), folders.originals[0]);
    }
}

// Termination signals keep coming while the program ends: the first keeps the guest's changes as
// recovery copies, and the later ones only shorten the end's waits. The program ends by itself (it
// is not killed by a signal) with its status and every copy written.
TEST(CrashRecoveryProcess, SignalsDuringTheEndOnlyShortenItsWaits) {
    FakeGuest guest;
    Folders folders(guest.port());
    QProcess program;
    folders.start(program);
    ASSERT_TRUE(program.waitForStarted(15000));
    ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
    writeEverything(guest);
    const auto pid = static_cast<pid_t>(program.processId());
    int sent = 0;
    while (::kill(pid, SIGTERM) == 0 && !program.waitForFinished(1)) {
        ++sent;
    }
    ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(30000));
    EXPECT_GT(sent, 1);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::map<QString, QByteArray> recovered = folders.recovery();
    EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS0-first.dsk"),
              std::optional(written(folders.originals[0], 0, allWrites)));
    EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS1-second.dsk"),
              std::optional(written(folders.originals[1], 1, allWrites)));
    EXPECT_TRUE(folders.journalFiles().isEmpty());
}

namespace {

// The program run in a mount namespace of its own where its Journals folder is a small file system:
// full, read-only, or full until `free()`. A holder shell keeps the namespace after the program is
// killed, so that the journals it left can be taken out to the real folder for the next start.
class JournalsOnASmallFileSystem {
  public:
    enum class Shape { full, readOnly, fullForAMoment };

    JournalsOnASmallFileSystem(const Folders& folders, Shape shape) : journals_(folders.journals()) {
        QDir().mkpath(journals_);
        const char* script = R"(
            mount -t tmpfs -o size=256k,mode=700 tmpfs "$1" || exit 3
            case "$3" in
            full|moment) dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null ;;
            readonly) mount -o remount,ro "$1" || exit 3 ;;
            esac
            "$2" &
            echo "program $!"
            wait $!
            read -r _
        )";
        const char* mode = shape == Shape::full ? "full" : shape == Shape::readOnly ? "readonly" : "moment";
        holder_.setProcessEnvironment(folders.environment);
        holder_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder_.start(QStringLiteral("unshare"), {"-Urm", "--", "sh", "-c", script, "sh", journals_,
                                                  QStringLiteral(TESSARINE_PATH), QString::fromLatin1(mode)});
        if (!holder_.waitForStarted(15000)) {
            return;
        }
        while (program_ == 0 && holder_.state() == QProcess::Running && holder_.waitForReadyRead(15000)) {
            while (holder_.canReadLine()) {
                const QString line = QString::fromUtf8(holder_.readLine()).trimmed();
                if (line.startsWith("program ")) {
                    program_ = line.mid(8).toInt();
                }
            }
        }
    }

    ~JournalsOnASmallFileSystem() {
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished(15000)) {
            holder_.kill();
            holder_.waitForFinished(15000);
        }
    }

    // The program runs in its namespace (none where no namespace can be made).
    bool running() const { return program_ > 0; }

    // The Journals folder as the program sees it.
    QString inside() const {
        return QStringLiteral("/proc/%1/root%2").arg(holder_.processId()).arg(journals_);
    }
    QStringList journalFiles() const { return QDir(inside()).entryList({"*.journal"}, QDir::Files); }

    void free() { QFile::remove(inside() + "/filler"); }

    // Kills the program (SIGKILL) and moves the journals it left into the real folder.
    bool killAndTakeJournals() {
        if (::kill(program_, SIGKILL) != 0) {
            return false;
        }
        // The holder's shell waits for the program: its "read" then holds the namespace open.
        for (int tries = 0; tries < 3000 && ::kill(program_, 0) == 0; ++tries) {
            holder_.waitForReadyRead(10);
        }
        for (const QString& name : journalFiles()) {
            if (!QFile::copy(inside() + "/" + name, journals_ + "/" + name)) {
                return false;
            }
        }
        return true;
    }

  private:
    QString journals_;
    QProcess holder_;
    pid_t program_ = 0;
};

} // namespace

namespace {

// Runs the program until a line of its standard output contains `awaited` (or it ends), then ends
// it with SIGTERM, a normal quit; answers everything it wrote on standard output.
QString runUntilLine(const Folders& folders, FakeGuest& guest, const QString& awaited) {
    QProcess program;
    program.setReadChannel(QProcess::StandardOutput);
    folders.start(program);
    EXPECT_TRUE(program.waitForStarted(15000));
    // The guest is served only once the last session's journals are dealt with.
    EXPECT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
    QString output;
    while (!awaited.isEmpty() && !output.contains(awaited) && program.waitForReadyRead(60000)) {
        output += QString::fromUtf8(program.readAllStandardOutput());
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(30000));
    output += QString::fromUtf8(program.readAllStandardOutput());
    return output;
}

} // namespace

// The journal folder full at start, read-only at start, or full for a moment and then free, while
// the guest writes; then the program is killed and started again. The guest is told each write
// went through (its changes are kept in memory), and the next start recovers what was journaled:
// nothing while the journal never worked, and every write once the journal started again with
// the drive's whole changed set.
TEST(CrashRecoveryProcess, AJournalFolderWithoutRoomOrWritesLosesOnlyWhatItsWarningSays) {
    using Shape = JournalsOnASmallFileSystem::Shape;
    struct Case {
        const char* name;
        Shape shape;
        bool recovered; // every write comes back at the next start
    };
    const Case cases[] = {
        {"full at start", Shape::full, false},
        {"read-only at start", Shape::readOnly, false},
        {"full for a moment, then free", Shape::fullForAMoment, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeGuest guest;
        Folders folders(guest.port());
        {
            JournalsOnASmallFileSystem program(folders, test.shape);
            if (!program.running()) {
                GTEST_SKIP() << "no mount namespace can be made here (unshare -Urm)";
            }
            ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
            writeEverything(guest);
            EXPECT_TRUE(program.journalFiles().isEmpty());
            if (test.shape == Shape::fullForAMoment) {
                program.free();
                // The guest goes on writing (its last sector again) until the drive journals again.
                const Write& last = writes[std::size(writes) - 1];
                for (int tries = 0; tries < 100000 && program.journalFiles().isEmpty(); ++tries) {
                    ASSERT_EQ(guest.writeSector(last.drive, last.lsn, bytesOf(sector(last.fill))),
                              std::optional<std::uint8_t>(0));
                }
                EXPECT_EQ(program.journalFiles().size(), 1);
                // The other drive journals again at its next write: a write of what it holds.
                const Write& first = writes[0];
                ASSERT_EQ(guest.writeSector(first.drive, first.lsn, bytesOf(sector(first.fill))),
                          std::optional<std::uint8_t>(0));
                EXPECT_EQ(program.journalFiles().size(), 2);
            }
            ASSERT_TRUE(program.killAndTakeJournals());
        }

        // The start recovers what it finds before it connects to the guest.
        const QString output =
            runUntilLine(folders, guest, test.recovered ? "ended unexpectedly" : QString());
        const std::map<QString, QByteArray> recovered = folders.recovery();
        if (test.recovered) {
            EXPECT_TRUE(output.contains("ended unexpectedly")) << output.toStdString();
            EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS0-first.dsk"),
                      std::optional(written(folders.originals[0], 0, allWrites)));
            EXPECT_EQ(recoveredEndingWith(recovered, "-network-TS1-second.dsk"),
                      std::optional(written(folders.originals[1], 1, allWrites)));
        } else {
            EXPECT_FALSE(output.contains("ended unexpectedly")) << output.toStdString();
            EXPECT_TRUE(recovered.empty());
        }
        EXPECT_TRUE(folders.journalFiles().isEmpty());
    }
}

// The guest writes; the Recovery folder cannot be made (a file stands in its place), so the quit is
// refused; the user answers "Quit Without Keeping Changes" and confirms. With the Recovery folder
// free again, the next start brings nothing of the dropped changes back and reports no crash.
TEST(CrashRecoveryProcess, ChangesDroppedAtARefusedQuitNeverComeBack) {
    FakeGuest guest;
    Folders folders(guest.port());
    const QString recovery = folders.profiles + "/Recovery";
    writeFile(recovery, "in the way");
    {
        QProcess quitting;
        quitting.setProcessEnvironment(folders.environment);
        quitting.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        quitting.start(QStringLiteral(HOLDING_PROGRAM_PATH), {"--quit-without-keeping"});
        ASSERT_TRUE(quitting.waitForStarted(15000));
        ASSERT_TRUE(guest.acceptHost(std::chrono::seconds(60))) << "the program did not connect";
        // One write to each drive: the program asks to quit as soon as both changed.
        for (const Write& write : std::span(writes).first(2)) {
            EXPECT_EQ(guest.writeSector(write.drive, write.lsn, bytesOf(sector(write.fill))),
                      std::optional<std::uint8_t>(0));
        }
        ASSERT_TRUE(quitting.waitForFinished(60000)) << "the quit did not end the program";
        EXPECT_EQ(quitting.exitCode(), 0);
        EXPECT_TRUE(QString::fromUtf8(quitting.readAllStandardOutput()).contains("refused"));
    }
    EXPECT_TRUE(folders.journalFiles().isEmpty());
    ASSERT_TRUE(QFile::remove(recovery));

    // The same guest answers the next program's connection.
    const QString output = runUntilLine(folders, guest, {});
    EXPECT_FALSE(output.contains("ended unexpectedly")) << output.toStdString();
    EXPECT_TRUE(folders.recovery().empty());
    EXPECT_TRUE(folders.journalFiles().isEmpty());
}

// The guest writes and the program is killed; the next start finds the first image file moved
// away: its journal waits, and the notice says so. That session quits; the file comes back, and the
// start after it makes the one recovery copy of drive 0, holding the guest's writes.
TEST(CrashRecoveryProcess, ChangesWaitForTheirImageFileAndComeBackWithIt) {
    FakeGuest guest;
    Folders folders(guest.port());
    killAfterEveryWrite(folders, guest);
    const QString away = folders.images[0] + ".away";
    ASSERT_TRUE(QFile::rename(folders.images[0], away));
    {
        const QString output = runUntilLine(folders, guest, "ended unexpectedly");
        EXPECT_TRUE(output.contains(QStringLiteral("wait for its image file “%1”").arg(folders.images[0])))
            << output.toStdString();
        EXPECT_EQ(folders.journalFiles().size(), 1);
        EXPECT_EQ(recoveredEndingWith(folders.recovery(), "-network-TS0-first.dsk"), std::nullopt);
    }
    ASSERT_TRUE(QFile::rename(away, folders.images[0]));
    const QString output = runUntilLine(folders, guest, "waited for its image file");
    EXPECT_FALSE(output.contains("ended unexpectedly")) << output.toStdString();
    EXPECT_EQ(recoveredEndingWith(folders.recovery(), "-network-TS0-first.dsk"),
              std::optional(written(folders.originals[0], 0, allWrites)));
    EXPECT_TRUE(folders.journalFiles().isEmpty());
}
