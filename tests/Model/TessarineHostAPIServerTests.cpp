// "ts server".
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "HostTestSupport.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "TemporaryFolder.h"

namespace {

// Success head put before the expected bodies; failures are compared without it.
const std::string ok = "OK command successful\n\r";

// Sends whole command lines to a real host and compares the complete reply. Files that the
// commands read are made in a temporary folder, so absolute paths can be put into the command
// lines.
class TessarineHostAPIServer : public ::testing::Test {
  protected:
    HostFixture fixture;
    TemporaryFolder folder;
    // Must stay below fixture: members are initialised in the order they are declared, and this
    // one binds to the host the fixture has already built.
    TessarineHost& host = *fixture.host;

    std::string run(const std::string& line) { return host.textCommands().processTessarineAPICommand(line); }
    std::string write(const std::string& name, const std::string& text) {
        return folder.write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(TessarineHostAPIServer, DirOfAnEmptyFolderIsItsFirstLine) {
    const auto empty = folder.file("empty");
    std::filesystem::create_directory(empty);
    // With no entries there is no row at all, not even an empty one after the heading.
    EXPECT_EQ(run("ts server dir " + empty), ok + "Directory of " + empty + ":\r\n");
}

TEST_F(TessarineHostAPIServer, DirLaysNamesOutInColumns) {
    // Twelve names of six characters: width 8, ten per row.
    for (int i = 0; i < 12; ++i) {
        char name[8];
        // Files are made from f11 down to f00, so a reply in order of creation would fail. Six
        // letters and the closing zero fit in the eight bytes.
        std::snprintf(name, sizeof name, "f%02d.tx", 11 - i);
        write(name, "x");
    }
    std::string expected = ok + "Directory of " + folder.path().string() + ":\r\n";
    for (int i = 0; i < 12; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "f%02d.tx", i);
        // The two blanks of the gap follow the last name of a row too. Unlike the help listings,
        // this layout does fill the full width: ten cells of 8 make 80.
        expected += std::string(name) + "  ";
        if (i == 9) {
            expected += "\r\n";
        }
    }
    expected += "\r\n";
    EXPECT_EQ(run("ts server dir " + folder.path().string()), expected);
}

TEST_F(TessarineHostAPIServer, DirShowsHiddenEntriesAndJoinsWordsWithSingleBlanks) {
    const auto spaced = folder.file("a b");
    std::filesystem::create_directory(spaced);
    std::filesystem::create_directory(spaced + "/.hidden");
    // The line is split at blanks and the path is put together again with one blank between words,
    // so four typed blanks still reach the folder "a b".
    EXPECT_EQ(run("ts server dir " + folder.path().string() + "/a    b"),
              ok + "Directory of " + spaced + ":\r\n.hidden  \r\n");
}

TEST_F(TessarineHostAPIServer, DirFailures) {
    EXPECT_EQ(run("ts server dir"), "FAIL 010 ts server dir requires a URI or path as an argument\r");
    const std::string reply = run("ts server dir " + folder.file("missing"));
    EXPECT_TRUE(reply.starts_with("FAIL 201 ")) << reply;
    EXPECT_NE(reply.find("missing"), std::string::npos) << reply;
    // A regular file exists but can't be listed as a folder, and gets the same code as a missing
    // one.
    const std::string notFolder = run("ts server dir " + write("plain", "x"));
    EXPECT_TRUE(notFolder.starts_with("FAIL 201 ")) << notFolder;
}

TEST_F(TessarineHostAPIServer, ListKeepsUTF8AndASCIILineEndings) {
    // A line end is added when the text doesn't already finish with LF or CR. An empty file
    // therefore gives a lone CR LF, while "one\r" is left as it is.
    EXPECT_EQ(run("ts server list " + write("a.txt", "one\ntwo")), ok + "one\ntwo\r\n");
    EXPECT_EQ(run("ts server list " + write("b.txt", "one\n")), ok + "one\n");
    EXPECT_EQ(run("ts server list " + write("c.txt", "one\r")), ok + "one\r");
    EXPECT_EQ(run("ts server list " + write("e.txt", "")), ok + "\r\n");
    EXPECT_EQ(run("ts server list " + write("u.txt", "caf\xC3\xA9\n")), ok + "caf\xC3\xA9\n");
}

TEST_F(TessarineHostAPIServer, ListOfALatin1FileMakesEachByteACharacterAndLineFeedsCRLF) {
    // The byte E9 followed by LF is not valid UTF-8, so the file is read as one character per byte
    // and E9 goes out as C3 A9. This path also rewrites line feeds and closes the last line.
    EXPECT_EQ(run("ts server list " + write("l.txt", "caf\xE9\nend")), ok + "caf\xC3\xA9\r\nend\r\n");
}

TEST_F(TessarineHostAPIServer, ListOfALatin1FileReachesTheGuestAsNothingAndClosesTheChannel) {
    const auto path = write("l.txt", "caf\xE9\n");
    host.textCommands().processVirtualSerialCommand("ts server list " + path, 3);
    // The count is checked first because at() throws for a channel that has no entry.
    EXPECT_TRUE(host.virtualSerial().virtualSerialInput().count(3) == 0 ||
                host.virtualSerial().virtualSerialInput().at(3).empty());
    EXPECT_EQ(host.virtualSerial().pendingClosedVirtualSerialChannels(), std::vector<std::uint8_t>{3});
}

TEST_F(TessarineHostAPIServer, ListAndPrintRefuseWhatIsNotARegularFileWithAnASCIIText) {
    EXPECT_EQ(run("ts server list"),
              "FAIL 010 ts server list requires a URI or local file path as an argument\r");
    EXPECT_EQ(run("ts server print"),
              "FAIL 010 ts server print requires a URI or local file path as an argument\r");
    for (const std::string command : {"list", "print"}) {
        // The file name in the error is reduced to ASCII: the two bytes of the accented letter
        // become one question mark.
        const std::string missing = run("ts server " + command + " " + folder.file("caf\xC3\xA9.txt"));
        EXPECT_TRUE(missing.starts_with("FAIL 202 ")) << missing;
        EXPECT_NE(missing.find("caf?.txt"), std::string::npos) << missing;
        EXPECT_TRUE(run("ts server " + command + " " + folder.path().string()).starts_with("FAIL 202 "));
        // A device such as /dev/zero has no end, so reading it as a file would not finish.
        EXPECT_TRUE(run("ts server " + command + " /dev/zero").starts_with("FAIL 202 "));
    }
    const auto fifo = folder.file("pipe");
    // Opening a pipe for reading normally waits for a writer. If the kind of file were not checked
    // before opening, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(run("ts server list " + fifo).starts_with("FAIL 202 "));
    // None of the refused print commands may have passed bytes on before it failed.
    EXPECT_EQ(host.printerStatus().bytesReceived, 0);
}

TEST_F(TessarineHostAPIServer, ListRefusesFilesOverTheTextCap) {
    const auto big = folder.file("big");
    // One byte over 16 MiB. The empty file has to exist before it can be resized, and growing it
    // this way avoids building the content in memory.
    std::filesystem::resize_file(write("big", ""), 16 * 1024 * 1024 + 1);
    EXPECT_TRUE(run("ts server list " + big).starts_with("FAIL 202 "));
}

TEST_F(TessarineHostAPIServer, PrintHandsTheBytesToThePrinter) {
    EXPECT_EQ(run("ts server print " + write("p.txt", "HELLO\r")), ok + "Sent item to printer\r\n");
    EXPECT_EQ(host.printerStatus().bytesReceived, 6);
    // An empty file is still a success, and the count stays at the 6 bytes of HELLO and its CR.
    EXPECT_EQ(run("ts server print " + write("empty", "")), ok + "Sent item to printer\r\n");
    EXPECT_EQ(host.printerStatus().bytesReceived, 6);
}

TEST_F(TessarineHostAPIServer, StatusShowsCountsAndTheLastOperation) {
    for (std::uint8_t channel : {0, 2, 5}) {
        host.send(Bytes{0x45, channel}); // the guest opens the channel
    }
    // The counters are taken after the channels are opened, changed in a copy and set back as a
    // whole, so the sends above don't disturb the expected numbers. Open ports is not among the
    // values set here; it comes from the three channels.
    auto statistics = host.statistics();
    statistics.lastOpCode = TessarineHost::OPREADEX;
    statistics.readCount = 7;
    statistics.writeCount = 2;
    host.setStatistics(statistics);
    EXPECT_EQ(run("ts server status"),
              ok + "Tessarine Tavro status:\r\n\nDevice:        Tavro host\r\n"
                   "TS4 support:   enabled\r\nVirtual disks: 0\r\nOpen ports:    3\r\n"
                   "Last opcode:   OP_READEX\r\nReads:         7\r\nWrites:        2\r\n");
}

TEST_F(TessarineHostAPIServer, ShowSerialThreadsAndTimers) {
    // Each successful command typed on a channel asks to close it once its reply is read.
    host.textCommands().processVirtualSerialCommand("ts port show", 2);
    host.textCommands().processVirtualSerialCommand("ts port show", 2);
    host.send(Bytes{0x45, 0x02}); // the guest opens channels 2 and 0
    host.send(Bytes{0x45, 0x00});
    // Ports are shown as channel plus one and in ascending order, so channels 2 and 0 become /N1,
    // /N3. The two commands on channel 2 leave two close notifications; they are not merged into
    // one.
    EXPECT_EQ(run("ts server show serial"),
              ok + "\r\nTessarine serial status:\r\n\nOpen virtual channels: /N1, /N3\r\n"
                   "TCP-backed channels: 0\r\nPending close notifications: 2\r\n"
                   "Client restart pending: false\r\n");
    host.send(Bytes{0xC5, 0x02}); // and closes them
    host.send(Bytes{0xC5, 0x00});
    EXPECT_NE(run("ts server show serial").find("Open virtual channels: \r\n"), std::string::npos);

    const std::string threads = run("ts server show threads");
    // Thread names are aligned to the right at column 40: 36 blanks and the 4 letters of main, or
    // 22 blanks and the 18 of virtual-serial-tcp.
    EXPECT_EQ(threads, ok + "\r\nTessarine Server Threads:\r\n\n" + std::string(36, ' ') +
                           "main   0 Tavro    RUNNABLE      \r\n" + std::string(22, ' ') +
                           "virtual-serial-tcp   0 Tavro    IDLE          \r\n");
    EXPECT_EQ(run("ts server show timers"),
              ok + "Tessarine instance timers (not shown == 0):\r\n\r\nNo active instance timers.\r\n");
    EXPECT_EQ(run("ts server show t"), "FAIL 010 Ambiguous command, 't' matches threads or timers\r");
    EXPECT_EQ(run("ts server s"), "FAIL 010 Ambiguous command, 's' matches show or status\r");
}

TEST_F(TessarineHostAPIServer, HelpTopics) {
    EXPECT_EQ(run("ts server help show"),
              ok + "Help Topics:\r\n\r\nconfig\r\ndisk\r\nlog\r\nmidi\r\nnet\r\nport\r\nserver\r\n");
    EXPECT_EQ(run("ts server help show MIDI extra"),
              ok + "Help for MIDI:\r\n\r\nShow MIDI status, select an output device, and reset the selected "
                   "synthesizer.\r\n");
    // Topics must be typed in full, though in either case. Here mid is refused, while a command
    // name could be shortened like that.
    EXPECT_EQ(run("ts server help show mid"), "FAIL 142 Help topic 'mid' not found.\r");
    EXPECT_EQ(run("ts server help show d\xC3\xA9j\xC3\xA0"), "FAIL 142 Help topic 'd?j?' not found.\r");
    EXPECT_EQ(run("ts server help reload"), ok + "Help topics reloaded.\r\n");
    EXPECT_EQ(run("ts server help"), ok + "Possible commands:\r\n\r\nreload  show\r\n");
}

TEST_F(TessarineHostAPIServer, TurboIsASuccessThatChangesNothing) {
    // The reply carries the success head although its text reports a failure, so a client that
    // looks at the code alone sees no error.
    EXPECT_EQ(
        run("ts server turbo"),
        ok + "Failed to enable DATurbo mode: active device does not support serial baud-rate switching.\r\n");
    EXPECT_EQ(run("ts server"),
              ok + "Possible commands:\r\n\r\ndir     help    list    print   show    status  turbo\r\n");
}

} // namespace
