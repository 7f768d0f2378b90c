/*
 * Exercises the serial driver against pseudo-terminals made by socat, with the test playing the
 * guest at the peer end. A typical test configures a driver, calls connect(), sends request frames
 * through the peer and checks the reply bytes, the console lines and the driver's state. Two kinds
 * of time are at work: the retry timer runs on the fake scheduler and moves only through
 * advance(), while port data and the watcher's notices need the real Qt event loop, which the
 * waiting helpers turn. The console keeps its lines for a whole test, so line counts add up over
 * several connections.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "Drivers/TessarineSerialDriver.h"
#include "FakeEnvironment.h"
#include "FixtureFile.h"
#include "Model/Engine/TessarineHost.h"
#include "QtTestApplication.h"
#include "SocatPair.h"
#include "TemporaryFolder.h"

namespace {

// The relative name is for the fixture reader, the full path below for inserting the same image
// into a drive, so expected and served bytes come from one file.
const std::string fixtureRelative = "decb/splinter_decb.dsk";
const std::string fixtureImage = std::string(TESSARINE_FIXTURES) + "/" + fixtureRelative;

// Builds the five-byte read request: opcode, drive, then the sector number as 24 bits, high byte
// first. Sector 3 on drive 0 gives D2 00 00 00 03. Bits above the 24th are lost in the casts.
Bytes readExFrame(std::uint8_t drive, std::uint32_t lsn) {
    return {0xD2, drive, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
            static_cast<std::uint8_t>(lsn)};
}

// The guest's answer to a received sector: the host's own 16-bit checksum, high byte first, so a
// sum of 0x1234 goes out as 12 34.
Bytes checksumOf(const Bytes& sector) {
    std::uint16_t sum = TessarineHost::compute16BitChecksum(sector);
    return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

// Cuts one 256-byte sector out of the image file. Sector 3 covers bytes 768 to 1023, so the file
// must hold at least 1024 bytes; a shorter one throws, which fails the test instead of reading
// past the end.
Bytes fixtureSector(std::uint32_t lsn) {
    Bytes image = fixtureFile::bytes(fixtureRelative);
    if (image.size() < (lsn + 1) * 256) {
        throw std::runtime_error("fixture file too short: " + fixtureImage);
    }
    return Bytes(image.begin() + lsn * 256, image.begin() + (lsn + 1) * 256);
}

// A serial driver on the fake scheduler (so the 2-second retry runs only when the test moves the
// clock), a capturing console and a private folder for socat's links.
class SerialDriverTest : public ::testing::Test {
  protected:
    SerialDriverTest() { qtTestApplication(); }

    // Only the scheduler, clock and console are supplied; the last two members get empty
    // initialisers.
    TessarineHostEnvironment hostEnvironment() { return {env.scheduler, env.clock, env.console, {}, {}}; }
    // Only names a place in the private folder and creates nothing, so a test can configure a port
    // that does not exist yet.
    QString path(const std::string& name) const { return QString::fromStdString(folder.file(name)); }
    const std::vector<std::string>& lines() const { return env.console.lines; }
    // Compares whole lines and covers everything logged since the test began. A port opened twice
    // therefore gives 2, not 1.
    long count(const std::string& line) const { return std::count(lines().begin(), lines().end(), line); }
    // Turns the event loop until the line is there or the time is up. It returns at once if the
    // line was logged earlier, so it cannot be used to wait for a second occurrence of the same
    // line.
    bool waitForLine(const std::string& line) {
        return QTest::qWaitFor([&] { return count(line) > 0; }, SocatPair::waitMilliseconds);
    }
    // The rest must bring its own separator, as in " opened" or ": DTR and RTS not raised".
    std::string message(const QString& devicePath, const std::string& rest) const {
        return "Serial port " + devicePath.toStdString() + rest;
    }

    FakeEnvironment env;
    TemporaryFolder folder;
    // Made after the application object: the watcher's notifiers and timers need it.
    QCoreApplication& application = qtTestApplication();
    // Handed to the drivers, which are locals of the test bodies and so are destroyed before this
    // watcher.
    SerialPortWatcher ports;
};

} // namespace

TEST(SerialPortPath, FollowsTheDeviceNameRule) {
    struct Case {
        const char* name;
        std::optional<QString> path;
    };
    // The rows fix the rule: an empty name has no path, a name starting with a slash is kept as it
    // is, and others get "/dev/" in front. Only the leading slash counts, so "dev/cu.x" becomes
    // "/dev/dev/cu.x" and "/DEV/ttyS0" keeps its capitals.
    const Case cases[] = {
        {"", std::nullopt},
        {"usbserial-1410", QStringLiteral("/dev/usbserial-1410")},
        {"ttyUSB0", QStringLiteral("/dev/ttyUSB0")},
        {"/dev/tty.usbserial-1410", QStringLiteral("/dev/tty.usbserial-1410")},
        {"dev/cu.x", QStringLiteral("/dev/dev/cu.x")},
        {"/DEV/ttyS0", QStringLiteral("/DEV/ttyS0")},
        {"/tmp/tessarine/A", QStringLiteral("/tmp/tessarine/A")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TessarineSerialDriver::serialPortPath(QString::fromUtf8(c.name)), c.path) << c.name;
    }
}

TEST_F(SerialDriverTest, ANewDriverIsStoppedAt57600Baud) {
    TessarineSerialDriver driver(hostEnvironment(), ports);
    EXPECT_EQ(driver.baudRate(), 57600);
    EXPECT_TRUE(driver.portName().isEmpty());
    EXPECT_FALSE(driver.logging());
    EXPECT_FALSE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.connectionRequested());
    EXPECT_FALSE(driver.lastOpenError());
    // The identity is set even before the first connection, so later tests can compare against it
    // and see that an opening replaced it.
    EXPECT_FALSE(driver.connectionIdentity().isNull());
    EXPECT_EQ(driver.host().delegate(), &driver);
}

TEST_F(SerialDriverTest, ConnectWithoutAPortNameOnlyStops) {
    TessarineSerialDriver driver(hostEnvironment(), ports);
    // Two bytes of a five-byte frame stay in the host's buffer, which gives connect() something to
    // clear and makes its implied stop visible.
    driver.host().send(Bytes{0xD2, 0x00});
    ASSERT_EQ(driver.host().serialBuffer().size(), 2u);
    driver.connect();
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.connectionRequested());
    EXPECT_TRUE(driver.host().serialBuffer().empty());
    EXPECT_TRUE(driver.host().isAtDiskChangeBoundary());
}

TEST_F(SerialDriverTest, OpensThePortAndServesTheGuest) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.host().insertVirtualDisk(0, fixtureImage);
    QSignalSpy connectedSpy(&driver, &TessarineSerialDriver::isConnectedChanged);
    QUuid identityBefore = driver.connectionIdentity();

    driver.configure(pair.linkA(), 57600, false);
    // The opening happens inside this call: the lines and states below are checked without turning
    // the event loop.
    driver.connect();
    EXPECT_EQ(count(message(pair.linkA(), " opened")), 1);
    // A pseudo-terminal has no modem lines: said once, not fatal.
    EXPECT_EQ(count(message(pair.linkA(), ": DTR and RTS not raised: Inappropriate ioctl for device")), 1);
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_TRUE(driver.connectionRequested());
    EXPECT_NE(driver.connectionIdentity(), identityBefore);
    ASSERT_EQ(connectedSpy.count(), 1);
    EXPECT_EQ(connectedSpy.at(0).at(0).toBool(), true);

    ASSERT_TRUE(pair.openPeer());
    // A short exchange without a disk: two bytes in, one byte back.
    ASSERT_TRUE(pair.write(Bytes{0x5A, 0x07}));
    EXPECT_EQ(pair.read(1), Bytes{0xFF});
    Bytes expected = fixtureSector(3);
    ASSERT_TRUE(pair.write(readExFrame(0, 3)));
    EXPECT_EQ(pair.read(256), expected);
    // The host finishes a read only after the guest returns the checksum. The matching sum is
    // answered with 0x00, and the read is then found in the statistics.
    ASSERT_TRUE(pair.write(checksumOf(expected)));
    EXPECT_EQ(pair.read(1), Bytes{0x00});
    EXPECT_EQ(driver.host().statistics().readCount, 1);

    // A frame split across blocks is served when its last byte arrives.
    Bytes frame = readExFrame(0, 4);
    ASSERT_TRUE(pair.write(Bytes(frame.begin(), frame.begin() + 2)));
    // Waiting until both bytes are in the host makes sure the frame really arrives in two blocks.
    // Without it the halves could be joined on the way, and the check that no reply has come yet
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.host().serialBuffer().size() == 2; },
                                SocatPair::waitMilliseconds));
    EXPECT_TRUE(pair.readAvailable().empty());
    ASSERT_TRUE(pair.write(Bytes(frame.begin() + 2, frame.end())));
    EXPECT_EQ(pair.read(256), fixtureSector(4));
}

TEST_F(SerialDriverTest, AMissingPortIsAwaitedAndOpenedWhenItAppears) {
    // The pair is left unstarted here, so its link does not exist when the driver first tries to
    // connect.
    SocatPair pair(path("A"), path("B"));
    TessarineSerialDriver driver(hostEnvironment(), ports);
    QSignalSpy waitingSpy(&driver, &TessarineSerialDriver::isWaitingForPortChanged);
    driver.configure(pair.linkA(), 57600, false);
    const std::string waiting = message(pair.linkA(), " not present, waiting for it to appear");

    driver.connect();
    EXPECT_EQ(count(waiting), 1);
    EXPECT_TRUE(driver.isWaitingForPort());
    EXPECT_TRUE(driver.connectionRequested());
    EXPECT_FALSE(driver.isConnected());
    EXPECT_EQ(waitingSpy.count(), 1);

    // The retry timer is not involved in waiting for a missing port.
    EXPECT_EQ(env.scheduler.pendingTimers(), 0u);
    // A further connect() starts a new wait and says so again.
    driver.connect();
    EXPECT_EQ(count(waiting), 2);

    QUuid identityBefore = driver.connectionIdentity();
    ASSERT_TRUE(pair.start());
    // This wait has to turn the real event loop, since the port's return comes from the watcher
    // and not from the fake scheduler.
    ASSERT_TRUE(waitForLine(message(pair.linkA(), " returned, reconnecting")));
    EXPECT_EQ(count(message(pair.linkA(), " opened")), 1);
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_NE(driver.connectionIdentity(), identityBefore);

    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(readExFrame(0, 0)));
    // No disk was inserted, and the read is answered with a sector of zeros. The parentheses
    // matter: they mean 256 bytes of value 0, where braces would list two elements.
    EXPECT_EQ(pair.read(256), Bytes(256, 0));
}

TEST_F(SerialDriverTest, ARemovedPortIsAwaitedAndReopenedWhenItReturns) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(pair.linkA(), 115200, false);
    driver.connect();
    ASSERT_TRUE(driver.isConnected());
    QUuid firstIdentity = driver.connectionIdentity();

    // Half a frame stays buffered in the host until the port goes away.
    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(Bytes{0xD2, 0x00}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.host().serialBuffer().size() == 2; },
                                SocatPair::waitMilliseconds));
    EXPECT_FALSE(driver.host().isAtDiskChangeBoundary());

    // Takes the terminal away under the open driver.
    pair.stop();
    ASSERT_TRUE(waitForLine(message(pair.linkA(), " removed, waiting for it to return")));
    EXPECT_EQ(count(message(pair.linkA(), " removed, waiting for it to return")), 1);
    EXPECT_FALSE(driver.isConnected());
    EXPECT_TRUE(driver.isWaitingForPort());
    EXPECT_TRUE(driver.connectionRequested());
    // The half frame must go with the port. If D2 00 stayed, the next request D2 00 00 00 00 would
    // complete it as D2 00 D2 00 00, a read of sector 0xD20000 instead of sector 0.
    EXPECT_TRUE(driver.host().serialBuffer().empty());
    EXPECT_TRUE(driver.host().isAtDiskChangeBoundary());

    ASSERT_TRUE(pair.start());
    ASSERT_TRUE(waitForLine(message(pair.linkA(), " returned, reconnecting")));
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_NE(driver.connectionIdentity(), firstIdentity);
    // One opening from connect() and one from the port's return.
    EXPECT_EQ(count(message(pair.linkA(), " opened")), 2);

    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(readExFrame(0, 0)));
    EXPECT_EQ(pair.read(256), Bytes(256, 0));
}

TEST_F(SerialDriverTest, SettingsAndTheOpenErrorAnnounceEachRealChange) {
    TessarineSerialDriver driver(hostEnvironment(), ports);
    // The spies are never cleared, so the numbers in the steps below are running totals.
    QSignalSpy names(&driver, &TessarineSerialDriver::portNameChanged);
    QSignalSpy speeds(&driver, &TessarineSerialDriver::baudRateChanged);
    QSignalSpy errors(&driver, &TessarineSerialDriver::lastOpenErrorChanged);
    const QString link = path("port");
    // Each step, then how many times each property has been announced in all.
    struct Step {
        std::function<void()> action;
        int names;
        int speeds;
        int errors;
    };
    // The steps run in order and build on each other. The third changes only the speed, so the
    // totals go from 1, 0, 0 to 1, 1, 0. An ASSERT inside an action leaves only that lambda, not
    // the test, so the counts are still checked afterwards.
    const std::vector<Step> steps = {
        {[&] { driver.configure(link, 57600, false); }, 1, 0, 0},  // 57600 is the default
        {[&] { driver.configure(link, 57600, true); }, 1, 0, 0},   // nothing shown changed
        {[&] { driver.configure(link, 115200, false); }, 1, 1, 0}, //
        {[&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link)); }, 1, 1, 0},
        {[&] { driver.connect(); }, 1, 1, 1}, // /dev/null is no terminal: the open fails
        {[&] { env.scheduler.advance(TessarineSerialDriver::retryDelay); }, 1, 1, 1}, // the same error again
        {[&] { driver.stop(); }, 1, 1, 2},                                            // stopping clears it
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].action();
        EXPECT_EQ(names.count(), steps[i].names) << "step " << i;
        EXPECT_EQ(speeds.count(), steps[i].speeds) << "step " << i;
        EXPECT_EQ(errors.count(), steps[i].errors) << "step " << i;
    }
    // Read by name through Qt's meta-object system, which also checks that the properties are
    // declared under these names.
    EXPECT_EQ(driver.property("portName").toString(), link);
    EXPECT_EQ(driver.property("baudRate").toInt(), 115200);
    EXPECT_EQ(driver.property("lastOpenError").toString(), QString());
    // The first announcement carried the error text; the second, from stop(), goes with the now
    // empty property.
    EXPECT_FALSE(errors.at(0).at(0).toString().isEmpty());
}

TEST_F(SerialDriverTest, AFailedOpeningIsRetriedEveryTwoSecondsAndReportedOncePerDescription) {
    // The link first leads to a character device that is no terminal, then to a terminal that
    // another program holds, then to a free terminal.
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    // A link of the test's own, so that its target can be swapped between retries while the
    // configured port name stays the same.
    QString link = path("port");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(link, 57600, false);

    driver.connect();
    ASSERT_EQ(lines().size(), 1u);
    const std::string firstFailure = lines().back();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check;
    // the system's own text in the middle is left open.
    EXPECT_EQ(firstFailure.rfind(message(link, " failed to open: "), 0), 0u) << firstFailure;
    // The suffix ", retrying" is exactly 10 characters long; change both together.
    EXPECT_EQ(firstFailure.substr(firstFailure.size() - 10), ", retrying");
    EXPECT_TRUE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.isConnected());
    EXPECT_TRUE(driver.lastOpenError());

    // Nothing happens before the two seconds are up; then each retry fails the same way, silently.
    env.scheduler.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(lines().size(), 1u);
    // This millisecond completes the first 2000 and triggers the first retry; the next advance
    // triggers the second at 4000. The later advances bring the attempts at 6000 and 8000.
    env.scheduler.advance(std::chrono::milliseconds(1));
    env.scheduler.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(driver.isWaitingForPort());

    // The swap goes unnoticed by the driver until the clock moves, so no attempt falls between
    // removing the old link and making the new one.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(QFile::symLinkTarget(pair.linkA()), link));
    // QSerialPort opens a port for exclusive use, so while this one holds the terminal the
    // driver's attempt fails with a different description, and that earns a new line.
    QSerialPort holder;
    holder.setPortName(link);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    env.scheduler.advance(std::chrono::milliseconds(2000));
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines().back(), firstFailure);
    EXPECT_EQ(lines().back().rfind(message(link, " failed to open: "), 0), 0u) << lines().back();

    holder.close();
    env.scheduler.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(lines().back(), message(link, " opened"));
    EXPECT_TRUE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.lastOpenError());

    // After any stop the same failure is reported again.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    // connect() first stops the current connection, which also forgets the last reported failure.
    // That is why the same text as at the start is logged again.
    driver.connect();
    EXPECT_EQ(lines().back(), firstFailure);
    driver.stop();
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.lastOpenError());
    std::size_t before = lines().size();
    // Two full retry periods pass without a line, and the connection is no longer wanted.
    env.scheduler.advance(std::chrono::milliseconds(4000));
    EXPECT_EQ(lines().size(), before);
    EXPECT_FALSE(driver.connectionRequested());
}

TEST_F(SerialDriverTest, ConfigureDisconnectsAndTheNewSpeedAppliesAtTheNextOpening) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(pair.linkA(), 57600, false);
    driver.connect();
    ASSERT_TRUE(driver.isConnected());
    ASSERT_TRUE(pair.openPeer());
    // One byte of an unfinished frame, so the buffer check after configure() has something to
    // show.
    ASSERT_TRUE(pair.write(Bytes{0xD2}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !driver.host().serialBuffer().empty(); }, SocatPair::waitMilliseconds));

    // configure() ends the connection and does not reopen it; the caller has to call connect()
    // again for the new speed to take effect.
    driver.configure(pair.linkA(), 115200, true);
    EXPECT_FALSE(driver.isConnected());
    EXPECT_FALSE(driver.isWaitingForPort());
    EXPECT_FALSE(driver.connectionRequested());
    EXPECT_TRUE(driver.host().serialBuffer().empty());
    EXPECT_EQ(driver.baudRate(), 115200);
    EXPECT_TRUE(driver.logging());

    // Bytes sent while no connection is wanted never reach the host.
    ASSERT_TRUE(pair.write(readExFrame(0, 0)));
    EXPECT_TRUE(pair.readAvailable().empty());
    EXPECT_TRUE(driver.host().serialBuffer().empty());

    driver.connect();
    EXPECT_TRUE(driver.isConnected());
    EXPECT_EQ(count(message(pair.linkA(), " opened")), 2);
}

TEST_F(SerialDriverTest, LoggingDumpsBothDirections) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(pair.linkA(), 57600, true);
    driver.connect();
    ASSERT_TRUE(pair.openPeer());
    ASSERT_TRUE(pair.write(readExFrame(0, 0)));
    ASSERT_EQ(pair.read(256).size(), 256u);
    auto startsWith = [&](const std::string& prefix) {
        return std::count_if(lines().begin(), lines().end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    // Only a lower bound, because the five-byte request may reach the driver in more than one
    // block.
    EXPECT_GE(startsWith("->"), 1);
    // The reply of 256 bytes fills 16 lines, which comes to 16 bytes a line. A different dump
    // width changes this number.
    EXPECT_EQ(startsWith("<-"), 16);
}

TEST_F(SerialDriverTest, RepliesWithoutAPortAreDroppedSilently) {
    TessarineSerialDriver driver(hostEnvironment(), ports);
    // First a reply handed straight to the driver, then a real request through the host; with no
    // port open, neither may log anything.
    driver.dataAvailable(driver.host(), Bytes{1, 2, 3});
    driver.host().send(readExFrame(0, 0));
    EXPECT_TRUE(lines().empty());
}

TEST_F(SerialDriverTest, OutputThatIsNotTakenIsBounded) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(pair.linkA(), 57600, false);
    driver.connect();
    ASSERT_TRUE(driver.isConnected());
    // The guest's end is open but never read: the terminals' buffers fill and the rest waits in
    // the port.
    ASSERT_TRUE(pair.openPeer());
    // Three quarters of the limit, so one block fits and two do not. With a limit of 4000, the
    // first leaves 3000 waiting and the second would make 6000. The event loop does not turn
    // between the calls, so the backlog cannot drain.
    Bytes block(TessarineSerialDriver::maximumPendingOutput * 3 / 4, 0x55);
    driver.dataAvailable(driver.host(), block);
    driver.dataAvailable(driver.host(), block);
    driver.dataAvailable(driver.host(), block);
    // One line for the backlog, not one per dropped reply.
    EXPECT_EQ(std::count_if(lines().begin(), lines().end(),
                            [](const std::string& line) {
                                return line.find("is not taking output") != std::string::npos;
                            }),
              1);
    // The count is the size of one block: the reply that does not fit is dropped whole, and the
    // line is written at the first drop, before the third block comes.
    EXPECT_EQ(lines().back(), message(pair.linkA(), " is not taking output, " + std::to_string(block.size()) +
                                                        " bytes dropped"));
    EXPECT_TRUE(driver.isConnected());
}

TEST_F(SerialDriverTest, PortNoticesThatDoNotConcernTheDriverChangeNothing) {
    // Polling once an hour keeps this watcher quiet for the length of the test, so the only
    // notices are those emitted by hand. The driver uses it in place of the fixture's watcher.
    SerialPortWatcher watcher({SerialPortWatcher::Mode::polling, std::chrono::hours(1)});
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    TessarineSerialDriver driver(hostEnvironment(), watcher);
    driver.configure(path("missing"), 57600, false);

    // Not wanted yet.
    emit watcher.portsConnected({{path("missing"), QStringLiteral("missing")}});
    EXPECT_TRUE(lines().empty());

    driver.connect();
    ASSERT_EQ(lines().size(), 1u);
    // Only other ports.
    emit watcher.portsConnected({{pair.linkA(), QStringLiteral("A")}});
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(driver.isWaitingForPort());

    // With a port object in place, a notice for the path changes nothing either.
    driver.configure(pair.linkA(), 57600, false);
    driver.connect();
    ASSERT_TRUE(driver.isConnected());
    std::size_t before = lines().size();
    // A reaction here would show as a further line or as a lost connection.
    emit watcher.portsConnected({{pair.linkA(), QStringLiteral("A")}});
    EXPECT_EQ(lines().size(), before);
    EXPECT_TRUE(driver.isConnected());
}

// An error on the open port is logged with the port, the system's text and the error's name, and the
// connection stays: only a hang-up or a failed opening gives the port up.
TEST_F(SerialDriverTest, AnErrorOnTheOpenPortIsLoggedAndTheConnectionStays) {
    SocatPair pair(path("A"), path("B"));
    ASSERT_TRUE(pair.start());
    ASSERT_TRUE(pair.openPeer());
    TessarineSerialDriver driver(hostEnvironment(), ports);
    driver.configure(pair.linkA(), 57600, false);
    driver.connect();
    ASSERT_TRUE(driver.isConnected());
    // Reaches the driver's private port through Qt's object tree, which works only while the
    // driver is the port's ancestor.
    auto* port = driver.findChild<QSerialPort*>();
    ASSERT_NE(port, nullptr);
    // ResourceError is the one QSerialPort gives when a device becomes unavailable, yet even that
    // must not end the connection by itself.
    const std::pair<QSerialPort::SerialPortError, const char*> cases[] = {
        {QSerialPort::WriteError, "WriteError"},
        {QSerialPort::ReadError, "ReadError"},
        {QSerialPort::ResourceError, "ResourceError"},
        {QSerialPort::UnknownError, "UnknownError"},
    };
    for (const auto& [error, name] : cases) {
        const std::size_t before = lines().size();
        // Emitting the signal by hand causes no real failure and leaves the port's error text
        // alone. The expected line therefore takes its text from the port, and only the name in
        // brackets differs between the cases.
        emit port->errorOccurred(error);
        ASSERT_EQ(lines().size(), before + 1) << name;
        EXPECT_EQ(lines().back(),
                  message(pair.linkA(), ": " + port->errorString().toStdString() + " (" + name + ")"));
        EXPECT_TRUE(driver.isConnected()) << name;
        EXPECT_FALSE(driver.isWaitingForPort()) << name;
    }
}
