// A remote-file session over loopback: host_harness serves a temporary root folder to the fake
// guest through the real TCP transport.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "FakeGuest.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"

namespace {

// Drives host_harness through a FakeGuest with 0xD6 requests and compares the reply bytes with
// fixed values. nameFrame builds the requests that carry a file name; the others are spelled out
// as bytes. The path number in the third byte ties reads, writes and closes to the open that
// introduced it. All steps share one connection, so each reply must be taken in full before the
// next is read, or later comparisons would see leftover bytes.
FakeGuest::Bytes nameFrame(std::uint8_t sub, std::uint8_t pathNumber, std::uint8_t mode,
                           const std::string& name) {
    // The fixed 0x05 and 0x00 appear in the harness's log as pid=5 and ppid=0, which the check of
    // its output at the end relies on.
    FakeGuest::Bytes frame{0xD6, sub, pathNumber, 0x05, 0x00, mode};
    for (char c : name) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    // The carriage return alone marks the end of the name, as the frame carries no length.
    frame.push_back(0x0D);
    return frame;
}

} // namespace

TEST(HostHarnessRFM, GuestReadsWritesAndListsFilesBelowTheRoot) {
    testApplication();
    TemporaryFolder root;
    std::filesystem::create_directory(root.path() / "H");
    root.write("H/data.txt", std::string("Hello\nWorld\n"));

    FakeGuest guest;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port()),
                   QStringLiteral("--rfm-root"), QString::fromStdString(root.path().string())});
    ASSERT_TRUE(guest.acceptHost());

    ASSERT_TRUE(guest.send(nameFrame(0x02, 1, 0x01, "/H/data.txt")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0x00}));
    ASSERT_TRUE(guest.send({0xD6, 0x09, 1, 0x00, 0x40}));
    // The reply is a status, a count and the line: 0x06 covers the five letters of Hello and the
    // carriage return that stands in for the file's newline.
    EXPECT_EQ(guest.receive(8), (FakeGuest::Bytes{0x00, 0x06, 'H', 'e', 'l', 'l', 'o', 0x0D}));
    ASSERT_TRUE(guest.send({0xD6, 0x0D, 1}));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0x00}));

    // A new file, written line by line.
    ASSERT_TRUE(guest.send(nameFrame(0x01, 2, 0x02, "/H/new.txt")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0x00}));
    // 0x00 0x03 counts the three bytes that follow. No reply to this write is read; the next byte
    // expected answers the close.
    ASSERT_TRUE(guest.send({0xD6, 0x0A, 2, 0x00, 0x03, 'O', 'K', 0x0D}));
    ASSERT_TRUE(guest.send({0xD6, 0x0D, 2}));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0x00}));
    EXPECT_EQ(TemporaryFolder::read(root.file("H/new.txt")), (std::vector<std::uint8_t>{'O', 'K', '\n'}));

    // The folder as a directory: "..", "." and the two files.
    ASSERT_TRUE(guest.send(nameFrame(0x02, 3, 0x81, "/H")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0x00}));
    ASSERT_TRUE(guest.send({0xD6, 0x07, 3, 0x01, 0x00}));
    auto count = guest.receive(2);
    ASSERT_TRUE(count);
    // 0x0080 is 128 bytes, so the four entries take 32 bytes each, although the request allowed
    // 0x0100.
    EXPECT_EQ(*count, (FakeGuest::Bytes{0x00, 0x80}));
    auto listing = guest.receive(128);
    ASSERT_TRUE(listing);
    // The third entry starts at 2 * 32 = 64. The comparison covers seven characters and leaves out
    // the last letter of data.txt.
    EXPECT_EQ(std::string(listing->begin() + 64, listing->begin() + 71), "data.tx");

    // ".." never climbs above a top folder: this looks for /H/etc/passwd.
    ASSERT_TRUE(guest.send(nameFrame(0x02, 4, 0x01, "/H/../../../etc/passwd")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{216}));
    // Names that leave the root are refused.
    ASSERT_TRUE(guest.send(nameFrame(0x02, 4, 0x01, "/../etc/passwd")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{214}));
    // Path number 4 can be used again because none of the opens with it succeeded.
    ASSERT_TRUE(guest.send(nameFrame(0x02, 4, 0x01, "../../etc/passwd")));
    EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{214}));

    guest.closeConnection();
    ASSERT_TRUE(harness.waitForFinished(10000));
    const std::string output = harness.readAllStandardOutput().toStdString();
    EXPECT_NE(output.find(
                  "OP_RFM_OPEN(path#1, pid=5, ppid=0, mode=0x1, dataDir=none, resolved=/H/data.txt) -> 0\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("OP_RFM_WRITLN(path#2, bytes=3)\n"), std::string::npos) << output;
}
