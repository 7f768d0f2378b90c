/*
 * Checks how SerialPortWatcher decides that a path is a present port, how it announces ports that
 * come and go, and what it lists. No serial hardware is needed: a symbolic link to /dev/null in a
 * temporary folder acts as the port, because it resolves to a character device. Creating the link
 * plugs the port in and removing it unplugs it. Signal spies record the announcements, and the
 * tests that build a watcher call qtTestApplication first.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "Drivers/SerialPortWatcher.h"
#include "QtTestApplication.h"
#include "TemporaryFolder.h"

namespace {

QString inFolder(const TemporaryFolder& folder, const std::string& name) {
    return QString::fromStdString(folder.file(name));
}

// Compares the device path alone, so a port with an unexpected display name still counts as
// listed.
bool lists(const QList<SerialPortDescription>& ports, const QString& path) {
    return std::any_of(ports.begin(), ports.end(), [&](const auto& port) { return port.devicePath == path; });
}

// An upper bound, not a delay: QSignalSpy::wait returns as soon as the signal arrives, so the full
// five seconds pass only when it does not.
constexpr int waitMilliseconds = 5000;

} // namespace

TEST(SerialPortWatcher, APortIsPresentOnlyAsACharacterDevice) {
    TemporaryFolder folder;
    QString regular = QString::fromStdString(folder.write("file", std::string("x")));
    QString link = inFolder(folder, "link");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    // The link itself exists but its target does not, so this case tells following the link apart
    // from merely finding a directory entry.
    QString dangling = inFolder(folder, "dangling");
    ASSERT_TRUE(QFile::link(inFolder(folder, "nothing"), dangling));

    EXPECT_TRUE(SerialPortWatcher::isPortPresent(QStringLiteral("/dev/null")));
    EXPECT_TRUE(SerialPortWatcher::isPortPresent(link));
    EXPECT_FALSE(SerialPortWatcher::isPortPresent(regular));
    EXPECT_FALSE(SerialPortWatcher::isPortPresent(dangling));
    EXPECT_FALSE(SerialPortWatcher::isPortPresent(inFolder(folder, "missing")));
    EXPECT_FALSE(SerialPortWatcher::isPortPresent(QString::fromStdString(folder.path().string())));
    EXPECT_FALSE(SerialPortWatcher::isPortPresent(QString()));
}

// The same road for both ways of noticing a change: the folder's change notification and polling.
TEST(SerialPortWatcher, AWatchedPathIsAnnouncedWhenItAppearsAndWhenItGoes) {
    qtTestApplication();
    // One hour is far longer than the five-second wait, so a timer cannot make the automatic
    // variant pass. At 20 ms the polling variant gets many turns within the same wait.
    const SerialPortWatcher::Options variants[] = {
        {SerialPortWatcher::Mode::automatic, std::chrono::hours(1)},
        {SerialPortWatcher::Mode::polling, std::chrono::milliseconds(20)},
    };
    for (const auto& options : variants) {
        SCOPED_TRACE(options.mode == SerialPortWatcher::Mode::polling ? "polling" : "automatic");
        TemporaryFolder folder;
        QString link = inFolder(folder, "ttyLink");
        SerialPortWatcher watcher(options);
        QSignalSpy connected(&watcher, &SerialPortWatcher::portsConnected);
        QSignalSpy disconnected(&watcher, &SerialPortWatcher::portsDisconnected);

        // Watching starts before the link exists, which must neither list the path nor announce
        // it.
        watcher.watchPath(link);
        EXPECT_FALSE(lists(watcher.availablePorts(), link));
        EXPECT_EQ(connected.count(), 0);

        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
        // The wait runs the event loop, which notifications and timers need in order to be
        // delivered.
        ASSERT_TRUE(connected.wait(waitMilliseconds));
        auto arrived = connected.takeFirst().at(0).value<QList<SerialPortDescription>>();
        ASSERT_EQ(arrived.size(), 1);
        EXPECT_EQ(arrived.at(0).devicePath, link);
        EXPECT_EQ(arrived.at(0).displayName, QStringLiteral("ttyLink"));
        EXPECT_TRUE(lists(watcher.availablePorts(), link));

        // Removes the link, not the /dev/null it points to.
        ASSERT_TRUE(QFile::remove(link));
        ASSERT_TRUE(disconnected.wait(waitMilliseconds));
        auto gone = disconnected.takeFirst().at(0).value<QList<SerialPortDescription>>();
        ASSERT_EQ(gone.size(), 1);
        EXPECT_EQ(gone.at(0).devicePath, link);
        EXPECT_FALSE(lists(watcher.availablePorts(), link));
    }
}

TEST(SerialPortWatcher, WatchingNestsAndEndsWithTheLastUnwatch) {
    qtTestApplication();
    TemporaryFolder folder;
    QString link = inFolder(folder, "port");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), link));
    // With an hour between polls and no event loop run by this test, the counts below come from
    // the watch and unwatch calls themselves.
    SerialPortWatcher watcher({SerialPortWatcher::Mode::polling, std::chrono::hours(1)});
    QSignalSpy connected(&watcher, &SerialPortWatcher::portsConnected);
    QSignalSpy disconnected(&watcher, &SerialPortWatcher::portsDisconnected);

    watcher.watchPath(link);
    watcher.watchPath(link);
    // The port was there before the first watch, which announces it before returning; the second
    // watch adds a nesting level but no signal.
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(lists(watcher.availablePorts(), link));
    // Two watches less one unwatch leave one, so the path stays listed and nothing is announced
    // until the second unwatch.
    watcher.unwatchPath(link);
    EXPECT_TRUE(lists(watcher.availablePorts(), link));
    EXPECT_EQ(disconnected.count(), 0);
    watcher.unwatchPath(link);
    EXPECT_FALSE(lists(watcher.availablePorts(), link));
    EXPECT_EQ(disconnected.count(), 1);
    // Unwatching a path that is not watched does nothing.
    watcher.unwatchPath(link);
    EXPECT_EQ(disconnected.count(), 1);
}

TEST(SerialPortWatcher, ListsTheMachinePortsByDevicePathAndShortName) {
    qtTestApplication();
    SerialPortWatcher watcher({SerialPortWatcher::Mode::polling, std::chrono::hours(1)});
    // A machine without ports runs this loop zero times, so the test then rests on the last
    // expectation alone.
    for (const auto& port : watcher.availablePorts()) {
        EXPECT_TRUE(port.devicePath.startsWith(QStringLiteral("/"))) << port.devicePath.toStdString();
        EXPECT_FALSE(port.displayName.isEmpty());
        EXPECT_FALSE(port.displayName.contains(QStringLiteral("/")));
    }
    EXPECT_FALSE(watcher.usesSystemMonitor());
}
