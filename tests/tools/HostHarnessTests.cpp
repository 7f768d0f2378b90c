// The whole host as the application runs it (host_harness: TCP transport, real drives, Qt event
// loop) against the fake guest, over real loopback sockets.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <ctime>
#include <fstream>

#include "FakeGuest.h"
#include "TestApplication.h"

namespace {

// QProcess works with the Qt application object, so each test gets it before starting the harness,
// directly or through HarnessSession.
QCoreApplication& application() {
    return testApplication();
}

const std::string os9Image = std::string(TESSARINE_FIXTURES) + "/os9/os9l2bbs_80ss_short.dsk";

// host_harness connected to a fake guest; its output is read when it has ended.
class HarnessSession {
  public:
    // guest is declared before process, so its port exists when the arguments are built and it is
    // destroyed only after process.
    explicit HarnessSession(QStringList extraArguments = {}) {
        application();
        QStringList arguments{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port())};
        arguments += extraArguments;
        process.start(QStringLiteral(HOST_HARNESS_PATH), arguments);
    }
    // A failed ASSERT leaves the test before finish() has run; the harness may then still be alive
    // and is killed here.
    ~HarnessSession() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits for the harness to end; false when it does not end in time.
    bool finish() {
        if (!process.waitForFinished(10000)) {
            return false;
        }
        // output is filled only here, so printed() finds nothing before finish() has returned
        // true.
        output = process.readAllStandardOutput().toStdString();
        return true;
    }

    // The added newline ties the match to the end of a line, but its start is free: a longer line
    // that ends in this text matches too.
    bool printed(const std::string& line) const { return output.find(line + "\n") != std::string::npos; }

    FakeGuest guest;
    QProcess process;
    std::string output;
};

// Reads the expected sector straight from the image, independently of the harness. Sectors are 256
// bytes, so LSN 37 starts at byte 9472.
FakeGuest::Bytes fileSector(const std::string& path, std::uint32_t lsn) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(lsn) * 256);
    FakeGuest::Bytes sector(256);
    in.read(reinterpret_cast<char*>(sector.data()), 256);
    return sector;
}

} // namespace

TEST(HostHarness, ServesASessionAndEndsWhenTheGuestCloses) {
    HarnessSession s({QStringLiteral("--drive"), QString::fromStdString("0=" + os9Image)});
    ASSERT_TRUE(s.guest.acceptHost());

    ASSERT_TRUE(s.guest.send({0x5A, 0x01}));
    EXPECT_EQ(s.guest.receive(1), (FakeGuest::Bytes{0xFF}));

    for (std::uint32_t lsn : {0u, 1u, 37u}) {
        auto read = s.guest.readSector(0, lsn);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->sector, fileSector(os9Image, lsn)) << "LSN " << lsn;
        EXPECT_EQ(read->status, 0);
    }

    // The clock is read on both sides of the request, so the answered time must fall between the
    // two readings, with one second of slack each way.
    std::time_t before = std::time(nullptr);
    ASSERT_TRUE(s.guest.send({0x23}));
    auto reply = s.guest.receive(6);
    std::time_t after = std::time(nullptr);
    ASSERT_TRUE(reply);
    std::tm fields{};
    // The year byte counts from 1900 as tm_year does (2024 is 124), while the month byte counts
    // from 1 and tm_mon from 0.
    fields.tm_year = (*reply)[0];
    fields.tm_mon = (*reply)[1] - 1;
    fields.tm_mday = (*reply)[2];
    fields.tm_hour = (*reply)[3];
    fields.tm_min = (*reply)[4];
    fields.tm_sec = (*reply)[5];
    // A negative value lets mktime work out whether daylight saving time applies; a fixed 0 could
    // shift the result by an hour.
    fields.tm_isdst = -1;
    std::time_t answered = std::mktime(&fields);
    EXPECT_GE(answered, before - 1);
    EXPECT_LE(answered, after + 1);

    // The harness runs until its stream ends, so the guest has to close before finish() can
    // succeed.
    s.guest.closeConnection();
    ASSERT_TRUE(s.finish());
    EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.process.exitCode(), 0);
    EXPECT_NE(s.output.find("OP_TIME -> "), std::string::npos) << s.output;
    EXPECT_TRUE(s.printed("Stream ended")) << s.output;
    // The host stopped; it did not come back.
    EXPECT_FALSE(s.guest.acceptHost(std::chrono::milliseconds(0)));
}

TEST(HostHarness, CommandTypedOnAChannelIsAnsweredThroughThePoll) {
    HarnessSession s;
    ASSERT_TRUE(s.guest.acceptHost());
    const std::string line = "ts port close 3\r";
    // Two frames go out in one send: 0x45 for channel 2, then 0x64 for channel 2 with the length
    // 16 and the 16 bytes of the line, its carriage return included.
    FakeGuest::Bytes frames{0x45, 0x02, 0x64, 0x02, static_cast<std::uint8_t>(line.size())};
    frames.insert(frames.end(), line.begin(), line.end());
    ASSERT_TRUE(s.guest.send(frames));

    const std::string reply = "OK command successful\n\rPort #3 closed.\r\n";
    ASSERT_TRUE(s.guest.send({0x43}));
    // The second byte is the length of the waiting reply: 21 + 2 + 15 + 2 = 40 = 0x28. The 0x63
    // request then asks channel 2 for those 40 bytes, so a change to the reply text changes both
    // numbers.
    EXPECT_EQ(s.guest.receive(2), (FakeGuest::Bytes{0x13, 0x28}));
    ASSERT_TRUE(s.guest.send({0x63, 0x02, 0x28}));
    EXPECT_EQ(s.guest.receive(reply.size()), FakeGuest::Bytes(reply.begin(), reply.end()));
    ASSERT_TRUE(s.guest.send({0x43}));
    // With the reply fetched, the next poll answers 0x10 and the channel number, and the one after
    // it two zeros.
    EXPECT_EQ(s.guest.receive(2), (FakeGuest::Bytes{0x10, 0x02}));
    ASSERT_TRUE(s.guest.send({0x43}));
    EXPECT_EQ(s.guest.receive(2), (FakeGuest::Bytes{0x00, 0x00}));

    s.guest.closeConnection();
    ASSERT_TRUE(s.finish());
    EXPECT_TRUE(s.printed("OP_SERINIT(ch=2)")) << s.output;
    EXPECT_TRUE(s.printed("VSerial(2) command: ts port close 3")) << s.output;
}

TEST(HostHarness, ClosedPortIsReportedAndTheHarnessEnds) {
    application();
    std::uint16_t closedPort;
    {
        // The inner scope destroys the probe before the harness starts, which leaves a port number
        // that was just free and that no guest of this test listens on.
        FakeGuest probe;
        closedPort = probe.port();
    }
    QProcess process;
    process.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(closedPort)});
    ASSERT_TRUE(process.waitForFinished(10000));
    // A refused connection is reported on standard output and still ends with code 0, unlike the
    // argument errors tested below.
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), "Stream error: Connection refused\n");
}

TEST(HostHarness, TerminationSignalEndsTheHarness) {
    HarnessSession s;
    ASSERT_TRUE(s.guest.acceptHost());
    // The answered exchange shows that the harness is up and serving before the signal is sent.
    ASSERT_TRUE(s.guest.send({0x5A, 0x01}));
    ASSERT_EQ(s.guest.receive(1), (FakeGuest::Bytes{0xFF}));
    ::kill(static_cast<pid_t>(s.process.processId()), SIGTERM);
    ASSERT_TRUE(s.finish());
    // A process that SIGTERM kills by default would count as CrashExit; NormalExit with code 0
    // means the harness handled the signal and left by itself.
    EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.process.exitCode(), 0);
    EXPECT_TRUE(s.guest.waitForHostClose());
}

TEST(HostHarness, BadArgumentsAndUnreadableImagesAreRefused) {
    application();
    // Code 2 stands for a command line that is refused, such as a missing port or one above 65535;
    // code 1 for a well-formed one whose image cannot be opened.
    const std::pair<QStringList, int> cases[] = {
        {{}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1")}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:99999")}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:6809"), QStringLiteral("--drive"),
          QStringLiteral("x")},
         2},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:6809"), QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:6809"), QStringLiteral("--drive"),
          QStringLiteral("0=/nonexistent/image.dsk")},
         1},
    };
    for (const auto& [arguments, code] : cases) {
        QProcess process;
        process.start(QStringLiteral(HOST_HARNESS_PATH), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), code) << arguments.join(' ').toStdString();
        EXPECT_FALSE(process.readAllStandardError().isEmpty());
    }
}
