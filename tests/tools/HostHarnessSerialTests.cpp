// host_harness on the serial transport: the guest plays on one end of a socat pseudo-terminal
// pair, the harness serves the other end.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <fstream>

#include "SocatPair.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"

namespace {

// Tests host_harness over two linked pseudo-terminals: SerialHarness runs the process on link A
// and collects its standard output, while the test speaks as the guest through the pair's other
// end. The printed lines keep the two in step, as a test waits for the port to be reported open
// before it opens the peer and sends requests. imageSector supplies the expected data straight
// from the disk image, and readExFrame and checksumOf build the guest's half of a sector read. The
// last test starts the process directly, because bad arguments must end it at once.
void serialTestApplication() {
    testApplication();
}

const std::string decbImage = std::string(TESSARINE_FIXTURES) + "/decb/mid2coco_psg_decb.dsk";

// Sector lsn starts at byte lsn * 256, so LSN 17 is read from offset 4352. Bytes beyond the end of
// the file stay zero, as the vector starts zeroed.
std::vector<std::uint8_t> imageSector(const std::string& path, std::uint32_t lsn) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lsn) * 256);
    std::vector<std::uint8_t> sector(256);
    in.read(reinterpret_cast<char*>(sector.data()), 256);
    return sector;
}

// The harness on link A of a pair; its output is gathered as it comes.
class SerialHarness {
  public:
    // Returns without waiting for the process to start; a failed start shows up as a waitForLine
    // that times out.
    SerialHarness(const QString& port, QStringList extraArguments) {
        serialTestApplication();
        QStringList arguments{QStringLiteral("--serial"), port};
        arguments += extraArguments;
        process.start(QStringLiteral(HOST_HARNESS_PATH), arguments);
    }
    // A failed ASSERT leaves the test early without terminate(), so the process is killed here to
    // keep it from outliving the test.
    ~SerialHarness() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits until the harness has printed the line at least `times` times.
    bool waitForLine(const std::string& line, long times = 1) {
        // qWaitFor runs the event loop between checks, which lets QProcess take in new output.
        // Each check appends to output, which is never cleared, so lines printed before this call
        // count as well.
        return QTest::qWaitFor(
            [&] {
                output += process.readAllStandardOutput().toStdString();
                return count(line) >= times;
            },
            SocatPair::waitMilliseconds);
    }
    long count(const std::string& line) const {
        long found = 0;
        // The added newline ties the match to the end of a line, so text that continues after the
        // given words does not count. The start is not tied: a prefix on the same line still
        // matches.
        for (auto at = output.find(line + "\n"); at != std::string::npos;
             at = output.find(line + "\n", at + 1)) {
            ++found;
        }
        return found;
    }

    // Ends the harness the way a user would (SIGTERM) and waits for it.
    bool terminate() {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000)) {
            return false;
        }
        // The last lines are collected after the exit, when no more can follow. Success needs a
        // normal exit with code 0, so the harness has to handle SIGTERM itself; a process killed
        // by the signal is reported as a crash.
        output += process.readAllStandardOutput().toStdString();
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;
    std::string output;
};

std::vector<std::uint8_t> readExFrame(std::uint8_t drive, std::uint32_t lsn) {
    // The sector number goes out as 24 bits, high byte first: LSN 629 is 0x000275 and becomes
    // 0x00, 0x02, 0x75.
    return {0xD2, drive, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
            static_cast<std::uint8_t>(lsn)};
}

std::vector<std::uint8_t> checksumOf(const std::vector<std::uint8_t>& sector) {
    unsigned sum = 0;
    for (std::uint8_t byte : sector) {
        sum += byte;
    }
    // The sum of 256 bytes is at most 256 * 255 = 65280, so it fits the two bytes sent, high byte
    // first.
    return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

} // namespace

TEST(HostHarnessSerial, ServesReadExtendedAtBothSpeeds) {
    for (const char* baud : {"57600", "115200"}) {
        SCOPED_TRACE(baud);
        TemporaryFolder folder;
        SocatPair pair(QString::fromStdString(folder.file("A")), QString::fromStdString(folder.file("B")));
        ASSERT_TRUE(pair.start());
        SerialHarness harness(pair.linkA(),
                              {QStringLiteral("--baud"), QString::fromLatin1(baud), QStringLiteral("--drive"),
                               QString::fromStdString("0=" + decbImage)});
        ASSERT_TRUE(harness.waitForLine("Serial port " + pair.linkA().toStdString() + " opened"))
            << harness.output;
        ASSERT_TRUE(pair.openPeer());

        ASSERT_TRUE(pair.write({0x5A, 0x07}));
        EXPECT_EQ(pair.read(1), std::vector<std::uint8_t>{0xFF});
        for (std::uint32_t lsn : {0u, 17u, 629u}) {
            std::vector<std::uint8_t> expected = imageSector(decbImage, lsn);
            ASSERT_TRUE(pair.write(readExFrame(0, lsn)));
            std::vector<std::uint8_t> sector = pair.read(256);
            EXPECT_EQ(sector, expected) << "LSN " << lsn;
            // The checksum is taken from the bytes received, not from the image, so the 0x00
            // status answers for what really crossed the line.
            ASSERT_TRUE(pair.write(checksumOf(sector)));
            EXPECT_EQ(pair.read(1), std::vector<std::uint8_t>{0x00}) << "LSN " << lsn;
        }
        EXPECT_TRUE(harness.terminate()) << harness.output;
    }
}

TEST(HostHarnessSerial, WaitsForAnAbsentPortAndServesItOnceItAppears) {
    TemporaryFolder folder;
    SocatPair pair(QString::fromStdString(folder.file("A")), QString::fromStdString(folder.file("B")));
    const std::string port = pair.linkA().toStdString();
    // The pair has been constructed but not started, so it only supplies the link names. Waiting
    // for the "not present" line before pair.start() makes sure the harness has met the absent
    // port.
    SerialHarness harness(pair.linkA(),
                          {QStringLiteral("--drive"), QString::fromStdString("0=" + decbImage)});
    ASSERT_TRUE(harness.waitForLine("Serial port " + port + " not present, waiting for it to appear"))
        << harness.output;

    ASSERT_TRUE(pair.start());
    ASSERT_TRUE(harness.waitForLine("Serial port " + port + " returned, reconnecting")) << harness.output;
    ASSERT_TRUE(harness.waitForLine("Serial port " + port + " opened")) << harness.output;
    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(readExFrame(0, 5)));
    // No checksum follows this sector, so the exchange is still unfinished when the pair stops.
    // The harness must answer a new request after the reconnection all the same.
    EXPECT_EQ(pair.read(256), imageSector(decbImage, 5));

    // The guest's end goes away and comes back; the harness waits and serves again.
    pair.stop();
    ASSERT_TRUE(harness.waitForLine("Serial port " + port + " removed, waiting for it to return"))
        << harness.output;
    ASSERT_TRUE(pair.start());
    // The first "opened" line is still in the collected output. Waiting for just one would succeed
    // at once, before the port is open again.
    ASSERT_TRUE(harness.waitForLine("Serial port " + port + " opened", 2)) << harness.output;
    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(readExFrame(0, 6)));
    EXPECT_EQ(pair.read(256), imageSector(decbImage, 6));
    EXPECT_TRUE(harness.terminate()) << harness.output;
}

TEST(HostHarnessSerial, BadSerialArgumentsAreRefused) {
    serialTestApplication();
    // The cases are a missing port, an empty port, a missing speed, a speed of zero, a speed that
    // is no number, two transports at once, and a speed given with TCP.
    const QStringList cases[] = {
        {QStringLiteral("--serial")},
        {QStringLiteral("--serial"), QString()},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--baud")},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--baud"),
         QStringLiteral("0")},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--baud"),
         QStringLiteral("fast")},
        {QStringLiteral("--serial"), QStringLiteral("/dev/null"), QStringLiteral("--tcp"),
         QStringLiteral("127.0.0.1:6809")},
        {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:6809"), QStringLiteral("--baud"),
         QStringLiteral("57600")},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.start(QStringLiteral(HOST_HARNESS_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        // Wrong usage has its own exit code, 2, apart from the 1 that the printer tests expect for
        // a missing settings file.
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}
