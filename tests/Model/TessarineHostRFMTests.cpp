/*
 * Sends remote-file frames to a host and compares its replies, log and console, and the real files
 * below a temporary root. A frame starts with 0xD6 and a sub-operation; the builders add a name, a
 * data block or an LSN, and the fixture sends the frame and gathers the answer. The host keeps
 * state from frame to frame (open path numbers, current folders per process, LSNs handed out), so
 * the order of steps within a test matters. Tests observe that state through further requests and
 * log lines, so probes add traffic of their own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

#include "HostTestSupport.h"
#include "Model/RFM/RemoteFileManager.h"
#include "RFMTemporaryRoot.h"

namespace {

// The second byte of a frame, after 0xD6. It decides how the rest is laid out and where the frame
// ends.
constexpr std::uint8_t OPEN = 0x02, CREATE = 0x01, SEEK = 0x06, READ = 0x07, WRITE = 0x08, READLN = 0x09,
                       WRITLN = 0x0A, GETSTT = 0x0B, SETSTT = 0x0C, CLOSE = 0x0D;

// Builds the frame of the operations that take a name: six fixed bytes, then the name up to a CR.
// The name has no length field, so a CR inside it would end the frame early.
Bytes nameFrame(std::uint8_t sub, std::uint8_t pathNumber, std::uint8_t processID,
                std::uint8_t parentProcessID, std::uint8_t mode, const std::string& name) {
    Bytes frame{0xD6, sub, pathNumber, processID, parentProcessID, mode};
    for (char c : name) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    frame.push_back(0x0D);
    return frame;
}

// Builds a write frame. The length goes high byte first in 16 bits, so two bytes of data give 00
// 02; a block over 65535 bytes would not fit the field.
Bytes dataFrame(std::uint8_t sub, std::uint8_t pathNumber, const Bytes& data) {
    Bytes frame{0xD6, sub, pathNumber, static_cast<std::uint8_t>(data.size() >> 8),
                static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

// Like nameFrame, but with a 24-bit LSN, high byte first, in place of the parent process. The name
// is then taken relative to the folder behind that LSN. 0x600001, for example, is sent as 60 00
// 01.
Bytes contextFrame(std::uint8_t sub, std::uint8_t pathNumber, std::uint8_t processID, std::uint32_t lsn,
                   std::uint8_t mode, const std::string& name) {
    Bytes frame{0xD6,
                sub,
                pathNumber,
                processID,
                static_cast<std::uint8_t>(lsn >> 16),
                static_cast<std::uint8_t>(lsn >> 8),
                static_cast<std::uint8_t>(lsn),
                mode};
    for (char c : name) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    frame.push_back(0x0D);
    return frame;
}

// The count includes the entries "." and ".." and the descriptor that reading the folder itself
// takes. It therefore means something just in comparison with another count from this function,
// where these extras cancel out.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr) {
            ++count;
        }
        ::closedir(folder);
    }
    return count;
}

// Holds a new host and a new root for each test, so LSNs start from the first one and no path is
// open. The probes below send requests, which replaces the replies recorded in the delegate; what
// a test still needs must be kept first.
class TessarineHostRFMTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root.makeFolder("H");
        // Ten bytes: the sizes, positions and end-of-file answers expected in the tests follow
        // from this length.
        root.writeFile("H/data.txt", "ABCDEFGHIJ");
        f.host->setRFMRootPath(root.path());
    }

    // Sends the bytes and returns what the host answered to them.
    std::vector<Bytes> exchange(const Bytes& bytes) {
        f.delegate.replies.clear();
        f.send(bytes);
        return f.delegate.replies;
    }
    // Joins the replies into one run of bytes, for tests that don't care how the host split them.
    // No reply gives an empty result. Use exchange where the split itself is checked.
    Bytes answer(const Bytes& bytes) {
        f.delegate.replies.clear();
        f.send(bytes);
        return f.delegate.allBytes();
    }
    // The added line break ties the match to the end of a line. "OP_RFM_GETSTT(path#1, SS.Size)"
    // is thus not found in the longer line that ends in "-> 10", and the two can be checked
    // separately.
    bool logContains(const std::string& line) const {
        return f.host->log().find(line + "\n") != std::string::npos;
    }
    // Compares whole console lines, unlike logContains, which accepts the tail of a line.
    bool printed(const std::string& line) const {
        const auto& lines = f.env.console.lines;
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The text between the last occurrence of start in the log and the next `end`.
    std::string lastLogged(const std::string& start, const std::string& end) const {
        const std::string& log = f.host->log();
        // Searches from the back, because a probe's own request has just added the newest line and
        // older ones of the same form may stand before it.
        const auto at = log.rfind(start);
        if (at == std::string::npos) {
            return "(not logged)";
        }
        const auto from = at + start.size();
        return log.substr(from, log.find(end, from) - from);
    }

    // Probes that ask the host as the guest would.
    // Whether the path number is open: its file descriptor has a link count (offset 8) of 1,
    // where an unknown path number answers zeros.
    bool knowsPath(std::uint8_t pathNumber) {
        // Asks for nine bytes, just enough to reach offset 8.
        const Bytes fd = answer({0xD6, GETSTT, pathNumber, 0x0F, 0x00, 0x09});
        return fd.size() == 9 && fd[8] == 1;
    }
    // The answer is four bytes, high byte first. Any other length gives 0xFFFFFFFF, so a missing
    // reply fails the comparison. An unknown path number answers 0, so this probe can't tell a
    // closed path from one at its start.
    std::uint32_t position(std::uint8_t pathNumber) {
        const Bytes reply = answer({0xD6, GETSTT, pathNumber, 0x05});
        return reply.size() == 4 ? (reply[0] << 24) | (reply[1] << 16) | (reply[2] << 8) | reply[3]
                                 : 0xFFFFFFFF;
    }
    // The current data (or execution) folder of a process as the log of an open shows it; "none"
    // when it has none.
    std::string currentDirectory(std::uint8_t processID, bool exec = false) {
        const std::uint8_t mode = exec ? 0x04 : 0x01;
        // Whether the open succeeds is of no interest, since its log line names the folder either
        // way. It goes to path number 254, which is closed again, so tests must not use that
        // number for themselves.
        answer(nameFrame(OPEN, 0xFE, processID, 0, mode, "."));
        answer({0xD6, CLOSE, 0xFE});
        // The mode is written in decimal after "0x", which agrees with the log because 1 and 4
        // read the same in both bases.
        return lastLogged(std::string("OP_RFM_OPEN(path#254, pid=") + std::to_string(processID) +
                              ", ppid=0, mode=0x" + std::to_string(mode) +
                              (exec ? ", execDir=" : ", dataDir="),
                          ", resolved=");
    }
    // The host path behind a synthetic LSN as the log of its descriptor request shows it.
    std::string pathOfLSN(std::uint32_t lsn) {
        // The LSN field has four bytes and the second one is not used, hence the 0 between the
        // high and the middle byte. The path number is 0 and need not be open.
        answer({0xD6, GETSTT, 0, 0x20, static_cast<std::uint8_t>(lsn >> 16), 0,
                static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", lsn);
        return lastLogged(std::string("OP_RFM_GETSTT_FDInf(lsn=0x") + hex + ", path=", ")\n");
    }
    // The sector that a disk read of the LSN answers with, when it answers one.
    std::optional<Bytes> diskReadOfLSN(std::uint32_t lsn) {
        // A success comes as three replies: a zero status, the checksum and the sector. Anything
        // else, such as a lone error status, counts as no sector.
        auto replies = exchange({0x52, 0x00, static_cast<std::uint8_t>(lsn >> 16),
                                 static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
        if (replies.size() != 3 || replies[0] != Bytes{0x00}) {
            return std::nullopt;
        }
        return replies[2];
    }

    HostFixture f;
    RFMTemporaryRoot root;
};

TEST_F(TessarineHostRFMTest, DispatchWaitsForTheSubOperationAndDropsUnknownOnes) {
    // With the first byte alone the host can't tell which frame follows, so it keeps the byte. An
    // unknown sub-operation ends the transaction at once: both bytes are dropped without a reply
    // or a log line, and the next byte starts a new operation.
    EXPECT_TRUE(exchange({0xD6}).empty());
    EXPECT_EQ(f.host->serialBuffer(), (Bytes{0xD6}));
    EXPECT_TRUE(exchange({0x0E}).empty());
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    EXPECT_EQ(f.host->currentTransaction(), 0xD6);
    EXPECT_EQ(f.host->currentSubTransaction(), 0x0E);
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0xD6}));
    EXPECT_TRUE(f.host->log().empty());
}

TEST_F(TessarineHostRFMTest, ReadOnlySessionAnswersEachStepAsTheGuestExpects) {
    // The header first, the name later.
    EXPECT_TRUE(exchange({0xD6, OPEN, 0x01, 0x05, 0x00, 0x01}).empty());
    Bytes name{'/', 'H', '/', 'd', 'a', 't', 'a', '.', 't', 'x', 't', 0x0D};
    // The header has already been accepted without a reply, and it is the CR that completes the
    // frame and brings the status.
    EXPECT_EQ(answer(name), (Bytes{0x00}));
    EXPECT_TRUE(
        logContains("OP_RFM_OPEN(path#1, pid=5, ppid=0, mode=0x1, dataDir=none, resolved=/H/data.txt) -> 0"));
    EXPECT_TRUE(
        printed("OP_RFM_OPEN(path#1, pid=5, ppid=0, mode=0x1, dataDir=none, resolved=/H/data.txt) -> 0"));

    EXPECT_EQ(answer({0xD6, GETSTT, 0x01, 0x02}), (Bytes{0, 0, 0, 10}));
    EXPECT_TRUE(logContains("OP_RFM_GETSTT(path#1, SS.Size)"));
    EXPECT_TRUE(logContains("OP_RFM_GETSTT(path#1, SS.Size) -> 10"));

    // The count and the data are two replies. The file position moves to 4, where the next read
    // goes on.
    EXPECT_EQ(exchange({0xD6, READ, 0x01, 0x00, 0x04}),
              (std::vector<Bytes>{{0x00, 0x04}, {'A', 'B', 'C', 'D'}}));
    EXPECT_TRUE(logContains("OP_RFM_READ(path#1, max=4) -> 4"));
    // Up to 32 bytes are allowed, but the file has no line end, so the line is the six bytes that
    // are left. The position is then 10, the file's size, and the end-of-file request answers 211.
    EXPECT_EQ(answer({0xD6, READLN, 0x01, 0x00, 0x20}), (Bytes{0x00, 0x06, 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x01, 0x05}), (Bytes{0, 0, 0, 10}));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x01, 0x06}), (Bytes{211}));
    EXPECT_TRUE(logContains("OP_RFM_GETSTT(path#1, SS.EOF) -> EOF"));
    // At the end of the file the guest sees just a count of zero; the status 211 appears in the
    // log and not in the reply.
    EXPECT_EQ(answer({0xD6, READ, 0x01, 0x00, 0x04}), (Bytes{0x00, 0x00}));
    EXPECT_TRUE(logContains("OP_RFM_READ(path#1, max=4) -> 211"));

    // A write on a read-only handle has no reply and changes nothing, but is logged as an error.
    EXPECT_TRUE(exchange(dataFrame(WRITE, 0x01, {'x', 'y'})).empty());
    EXPECT_EQ(root.readFile("H/data.txt"),
              (std::vector<unsigned char>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_TRUE(logContains("OP_RFM_WRITE(path#1, bytes=2) failed with status 246"));
    EXPECT_TRUE(printed("OP_RFM_WRITE(path#1, bytes=2) failed with status 246"));
    EXPECT_TRUE(logContains("OP_RFM_WRITE(path#1, bytes=2)"));

    // Moving back to 8 of 10 bytes clears the end-of-file condition, so the following request
    // answers 0.
    EXPECT_EQ(answer({0xD6, SEEK, 0x01, 0x00, 0x00, 0x00, 0x08}), (Bytes{0x00}));
    EXPECT_TRUE(logContains("OP_RFM_SEEK(path#1, pos=8) -> 0"));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x01, 0x06}), (Bytes{0x00}));

    EXPECT_TRUE(knowsPath(1));
    EXPECT_EQ(answer({0xD6, CLOSE, 0x01}), (Bytes{0x00}));
    EXPECT_TRUE(logContains("OP_RFM_CLOSE(path#1)"));
    EXPECT_FALSE(knowsPath(1));
    // A closed path number behaves like one that was never opened: a read gets a count of zero and
    // no error status.
    EXPECT_EQ(answer({0xD6, READ, 0x01, 0x00, 0x04}), (Bytes{0x00, 0x00}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

// Requests for a path number that isn't open still get replies of the usual length, so a guest
// waiting for them doesn't hang, and their arguments are consumed. The line write has no reply,
// just as on an open path. The final check shows that no byte was left over to be taken for a new
// operation.
TEST_F(TessarineHostRFMTest, UnknownPathNumbersGetHarmlessAnswers) {
    EXPECT_EQ(answer({0xD6, SEEK, 0x09, 0, 0, 0, 1}), (Bytes{0x00}));
    EXPECT_EQ(answer({0xD6, READ, 0x09, 0x00, 0x10}), (Bytes{0x00, 0x00}));
    EXPECT_EQ(answer({0xD6, READLN, 0x09, 0x00, 0x10}), (Bytes{0x00, 0x00}));
    EXPECT_EQ(answer(dataFrame(WRITLN, 0x09, {'a'})), Bytes{});
    EXPECT_EQ(answer({0xD6, GETSTT, 0x09, 0x02}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x09, 0x05}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x09, 0x06}), (Bytes{211}));
    EXPECT_EQ(answer({0xD6, GETSTT, 0x09, 0x01}), Bytes{});
    EXPECT_EQ(answer({0xD6, CLOSE, 0x09}), (Bytes{0x00}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST_F(TessarineHostRFMTest, LinesAreTranslatedBothWays) {
    root.writeFile("H/lines", std::vector<unsigned char>{0x41, 0x42, 0x0A, 0x43, 0x44});
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/lines")), (Bytes{0x00}));
    // Host files end a line with LF and the guest with CR, so 41 42 0A is read as 41 42 0D. The LF
    // counts towards the position, which becomes 3. The rest of the file has no line end and comes
    // back as it is, with a count of 2.
    EXPECT_EQ(answer({0xD6, READLN, 0x01, 0x00, 0x0A}), (Bytes{0x00, 0x03, 0x41, 0x42, 0x0D}));
    EXPECT_EQ(position(1), 3u);
    EXPECT_EQ(answer({0xD6, READLN, 0x01, 0x00, 0x0A}), (Bytes{0x00, 0x02, 0x43, 0x44}));

    ASSERT_EQ(answer(nameFrame(CREATE, 2, 1, 0, 0x02, "/H/out")), (Bytes{0x00}));
    // A line write stops after the first CR, which is stored as LF: of the four bytes three are
    // written and the 43 is dropped.
    EXPECT_EQ(answer(dataFrame(WRITLN, 2, {0x41, 0x42, 0x0D, 0x43})), Bytes{});
    EXPECT_EQ(position(2), 3u);
    // 0xFF also ends the line but is not written, so just the 41 arrives. The log gives the size
    // of the block, 3, and not the number of bytes stored.
    EXPECT_EQ(answer(dataFrame(WRITLN, 2, {0x41, 0xFF, 0x42})), Bytes{});
    EXPECT_TRUE(logContains("OP_RFM_WRITLN(path#2, bytes=3)"));
    EXPECT_EQ(root.readFile("H/out"), (std::vector<unsigned char>{0x41, 0x42, 0x0A, 0x41}));
    // A write block split over two inputs is taken whole.
    f.send({0xD6, WRITE, 2, 0x00, 0x03, 'x'});
    f.send({'y', 'z'});
    EXPECT_EQ(root.readFile("H/out"), (std::vector<unsigned char>{0x41, 0x42, 0x0A, 0x41, 'x', 'y', 'z'}));
}

TEST_F(TessarineHostRFMTest, NamesThatLeaveTheRootAreRefused) {
    root.link("H/out", "/etc");
    // Process 1 has no current folder yet, so the name starts at the root and ".." would leave it.
    EXPECT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "../x")), (Bytes{214}));
    // The name itself stays below the root, but the link H/out leads to /etc. The link has to be
    // followed before the decision, or the file outside would be opened.
    EXPECT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/out/passwd")), (Bytes{214}));
    EXPECT_FALSE(knowsPath(1));
    // The first ".." reaches the root and the second would go above it. The path falls back to its
    // top folder H, so the name resolves to /H/data.txt instead of being refused.
    EXPECT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/../../data.txt")), (Bytes{0x00}));
    EXPECT_TRUE(
        logContains("OP_RFM_OPEN(path#1, pid=1, ppid=0, mode=0x1, dataDir=none, resolved=/H/data.txt) -> 0"));
    EXPECT_EQ(answer(nameFrame(OPEN, 2, 1, 0, 0x01, "/H/missing")), (Bytes{216}));
    EXPECT_EQ(answer(nameFrame(OPEN, 2, 1, 0, 0x01, "")), (Bytes{216}));
}

TEST_F(TessarineHostRFMTest, NameBytesHaveBitSevenCleared) {
    root.writeFile("H/a\rb", "x");
    // 0x8D does not end the name; it becomes a CR inside it.
    EXPECT_EQ(answer({0xD6, OPEN, 1, 1, 0, 0x01, '/', 'H', '/', 'a', 0x8D, 'b', 0x0D}), (Bytes{0x00}));
    EXPECT_EQ(
        answer({0xD6, OPEN, 2, 1, 0, 0x01, '/', 'H', '/', 0xE4, 'a', 't', 'a', '.', 't', 'x', 't', 0x0D}),
        (Bytes{0x00}));
}

TEST_F(TessarineHostRFMTest, ReusedPathNumberClosesTheOldFile) {
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/data.txt")), (Bytes{0x00}));
    // Taken with the path already open, so the count must stay the same through the five reopens:
    // each one has to release the descriptor it replaces.
    const auto before = openDescriptorCount();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/data.txt")), (Bytes{0x00}));
    }
    EXPECT_EQ(openDescriptorCount(), before);
    // A failed reopen closes the number.
    EXPECT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/missing")), (Bytes{216}));
    EXPECT_EQ(openDescriptorCount(), before - 1);
    EXPECT_FALSE(knowsPath(1));
}

TEST_F(TessarineHostRFMTest, CreateKeepsExistingContentsAndMakesNewFiles) {
    EXPECT_EQ(answer(nameFrame(CREATE, 1, 1, 0, 0x03, "/H/data.txt")), (Bytes{0x00}));
    // The size is still 10: creating over an existing file opens it without truncating it.
    EXPECT_EQ(answer({0xD6, GETSTT, 1, 0x02}), (Bytes{0, 0, 0, 10}));
    EXPECT_EQ(answer(nameFrame(CREATE, 2, 1, 0, 0x02, "/H/empty")), (Bytes{0x00}));
    EXPECT_TRUE(
        logContains("OP_RFM_CREATE(path#2, pid=1, ppid=0, mode=0x2, dataDir=none, resolved=/H/empty) -> 0"));
    EXPECT_EQ(answer({0xD6, GETSTT, 2, 0x06}), (Bytes{211}));
    EXPECT_TRUE(std::filesystem::exists(root / "H/empty"));

    const std::string locked = root / "H";
    // Replaces the host's permission check with one that denies writing to the folder H, so the
    // result does not depend on the user who runs the tests. The path is captured by value because
    // the check is kept beyond this statement.
    f.host->remoteFileManager().setAccessCheck(
        [locked](const std::string& path, int mode) { return !((mode & W_OK) && path == locked); });
    EXPECT_EQ(answer(nameFrame(CREATE, 3, 1, 0, 0x02, "/H/refused")), (Bytes{214}));
    EXPECT_FALSE(std::filesystem::exists(root / "H/refused"));
}

TEST_F(TessarineHostRFMTest, OverlongNameIsRefusedAndSkippedToItsCR) {
    Bytes frame{0xD6, OPEN, 1, 1, 0, 0x01};
    frame.insert(frame.end(), 1024, 'a');
    EXPECT_TRUE(exchange(frame).empty()); // 1,024 bytes: still a name
    // The 1,025th byte brings the refusal at once, without waiting for the CR. From here on the
    // rest of the name is thrown away as it arrives, so the buffer stays empty even after 3000
    // more bytes.
    EXPECT_EQ(answer({'a'}), (Bytes{216}));
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_TRUE(exchange(Bytes(3000, 'b')).empty());
    EXPECT_TRUE(f.host->serialBuffer().empty());
    // The CR ends the skipped name; what follows is a new operation.
    Bytes tail{'c', 0x0D};
    Bytes open = nameFrame(OPEN, 2, 1, 0, 0x01, "/H/data.txt");
    // The end of the skipped name and a complete open arrive in one input. The single zero status
    // belongs to the open; the CR of the refused name gets no second answer.
    tail.insert(tail.end(), open.begin(), open.end());
    EXPECT_EQ(answer(tail), (Bytes{0x00}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    // The refused name left no path behind.
    EXPECT_FALSE(knowsPath(1));
}

TEST_F(TessarineHostRFMTest, SetStatusLeavesItsBytesForTheNextInput) {
    EXPECT_TRUE(exchange({0xD6, SETSTT, 0x01, 0x02}).empty());
    EXPECT_TRUE(printed("OP_RFM_SETSTT"));
    EXPECT_TRUE(f.host->log().empty());
    // The operation takes its own two bytes, and what follows them remains in the buffer, so the
    // host is not between operations here. The message goes to the console and not to the host's
    // log.
    EXPECT_EQ(f.host->serialBuffer(), (Bytes{0x01, 0x02}));
    EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
}

TEST_F(TessarineHostRFMTest, ResetClosesEveryFileAndForgetsTheSession) {
    // Counted before anything is opened, to show that the reset returns to this number.
    const auto before = openDescriptorCount();
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/data.txt")), (Bytes{0x00}));
    ASSERT_EQ(answer(nameFrame(OPEN, 2, 1, 0, 0x01, "/H/data.txt")), (Bytes{0x00}));
    // A change of directory sets the process's folder and hands out the folder's LSN.
    ASSERT_EQ(answer(nameFrame(0x04, 0, 1, 0, 0x01, "/H")), (Bytes{0x00}));
    ASSERT_EQ(pathOfLSN(0x600000), root / "H");
    EXPECT_EQ(openDescriptorCount(), before + 2);

    f.host->resetGuestSessionState();
    // Checked before the probes below, which open and close paths of their own.
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_TRUE(printed("RFM state reset"));
    EXPECT_FALSE(knowsPath(1));
    EXPECT_FALSE(knowsPath(2));
    EXPECT_EQ(currentDirectory(1), "none");
    EXPECT_EQ(pathOfLSN(0x600000), "unknown");
    // The root is a setting of the host and not part of the guest's session, so it outlives the
    // reset.
    EXPECT_EQ(f.host->rfmRootPath(), root.path());
    // LSNs are handed out from the first one again.
    auto reply = answer(contextFrame(0x14, 0, 1, 0, 0x01, "/H"));
    EXPECT_EQ(reply, (Bytes{0x00, 0x60, 0x00, 0x00}));
}

} // namespace

// ---- Name space ----

namespace {

constexpr std::uint8_t MAKDIR = 0x03, CHGDIR = 0x04, DELETE = 0x05;

// Builds a 32-byte folder entry as a listing returns it: the name from offset 0 with bit 7 set on
// its last character, and the LSN in the last three bytes, high byte first. The final t of
// "data.txt" thus becomes 0xF4. The name must have 1 to 29 characters: an empty one has no last
// character to mark, and a longer one would run into the LSN.
Bytes entry(const std::string& name, std::uint32_t lsn) {
    Bytes bytes(32, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    bytes[name.size() - 1] |= 0x80;
    bytes[29] = static_cast<std::uint8_t>(lsn >> 16);
    bytes[30] = static_cast<std::uint8_t>(lsn >> 8);
    bytes[31] = static_cast<std::uint8_t>(lsn);
    return bytes;
}

void setModificationTime(const std::string& path, int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // A negative value lets mktime work out whether daylight saving time applies, so the given
    // hour is local time on that date.
    fields.tm_isdst = -1;
    // The first time is the access time and the second the modification time; both are set alike.
    const timespec times[2] = {{std::mktime(&fields), 0}, {std::mktime(&fields), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

TEST_F(TessarineHostRFMTest, DirectoryListingOfATopFolder) {
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x81, "/H")), (Bytes{0x00}));
    // Three entries of 32 bytes each: "..", "." and data.txt.
    EXPECT_EQ(answer({0xD6, GETSTT, 1, 0x02}), (Bytes{0, 0, 0, 96}));
    auto replies = exchange({0xD6, READ, 1, 0x01, 0x00});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], (Bytes{0x00, 0x60}));
    // H lies directly below the root and has no parent to show, so its ".." carries the same LSN
    // as its ".". LSNs are given out as entries are listed, which makes data.txt the next number,
    // 0x600001.
    Bytes expected = entry("..", 0x600000);
    for (const auto& e : {entry(".", 0x600000), entry("data.txt", 0x600001)}) {
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_EQ(replies[1], expected);
    EXPECT_EQ(pathOfLSN(0x600000), root / "H");
    EXPECT_EQ(pathOfLSN(0x600001), root / "H/data.txt");
    EXPECT_EQ(answer({0xD6, READ, 1, 0x01, 0x00}), (Bytes{0x00, 0x00}));

    // A nested folder points ".." at its parent; a folder opened as a file is refused.
    root.makeFolder("H/work");
    ASSERT_EQ(answer(nameFrame(OPEN, 2, 1, 0, 0x81, "/H/work")), (Bytes{0x00}));
    // Reads the first two entries of a folder that has no others: 2 count bytes and 64 bytes of
    // entries make 66. The parent keeps the LSN it got in the first listing.
    auto nested = answer({0xD6, READ, 2, 0x00, 0x40});
    ASSERT_EQ(nested.size(), 66u);
    EXPECT_EQ(Bytes(nested.begin() + 2, nested.begin() + 34), entry("..", 0x600000));
    EXPECT_EQ(answer(nameFrame(OPEN, 3, 1, 0, 0x01, "/H/work")), (Bytes{214}));
    // The root itself can't be listed; names begin with a top folder.
    EXPECT_EQ(answer(nameFrame(OPEN, 3, 1, 0, 0x81, "/")), (Bytes{216}));
}

TEST_F(TessarineHostRFMTest, FileDescriptorOfAnOpenFile) {
    ::chmod((root / "H/data.txt").c_str(), 0644);
    // Pins the date that the descriptor must show. The year is stored as an offset from 1900, so
    // 2024 becomes 124, followed by 3, 15, 14 and 7.
    setModificationTime(root / "H/data.txt", 2024, 3, 15, 14, 7);
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x01, "/H/data.txt")), (Bytes{0x00}));
    // The two bytes of the wanted length are still missing, so nothing is answered until they
    // arrive.
    EXPECT_TRUE(exchange({0xD6, GETSTT, 1, 0x0F}).empty());
    auto fd = answer({0x00, 0x10});
    ASSERT_EQ(fd.size(), 16u);
    // The five date bytes start at offset 3, the link count is at offset 8, and the size, 10,
    // fills offsets 9 to 12 with its high byte first.
    EXPECT_EQ(Bytes(fd.begin(), fd.begin() + 13), (Bytes{0x0B, 0, 0, 124, 3, 15, 14, 7, 1, 0, 0, 0, 10}));
    EXPECT_TRUE(logContains("OP_RFM_GETSTT(path#1, SS.FD)"));
    EXPECT_TRUE(logContains("OP_RFM_GETSTT_FD(path#1, bytes=16)"));

    // The birth time where the file system keeps one, else zeros.
    struct statx info {};
    ::statx(AT_FDCWD, (root / "H/data.txt").c_str(), 0, STATX_BTIME, &info);
    if (info.stx_mask & STATX_BTIME) {
        // The file was made during this test, so its exact birth date is unknown here and just
        // lower bounds are checked: 124 stands for 2024, and months count from 1.
        EXPECT_GE(fd[13], 124);
        EXPECT_GE(fd[14], 1);
    } else {
        EXPECT_EQ(Bytes(fd.begin() + 13, fd.end()), (Bytes{0, 0, 0}));
    }

    // 0x0300 asks for 768 bytes, but a descriptor is one sector of 256, which is the most that is
    // returned. A smaller length cuts the descriptor off, and an unknown path number gets as many
    // zeros as it asked for.
    EXPECT_EQ(answer({0xD6, GETSTT, 1, 0x0F, 0x03, 0x00}).size(), 256u);
    EXPECT_EQ(answer({0xD6, GETSTT, 1, 0x0F, 0x00, 0x08}), Bytes(fd.begin(), fd.begin() + 8));
    EXPECT_EQ(answer({0xD6, GETSTT, 9, 0x0F, 0x00, 0x04}), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST_F(TessarineHostRFMTest, FileDescriptorByLSN) {
    ::chmod((root / "H").c_str(), 0755);
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x81, "/H")), (Bytes{0x00}));
    // The second byte of the LSN field is not part of the LSN.
    auto sector = answer({0xD6, GETSTT, 1, 0x20, 0x60, 0xAA, 0x00, 0x00});
    ASSERT_EQ(sector.size(), 256u);
    EXPECT_EQ(sector[0], 0xAF);
    EXPECT_EQ(sector[8], 1);
    EXPECT_TRUE(logContains("OP_RFM_GETSTT_FDInf(lsn=0x600000, path=" + root / "H" + ")"));
    EXPECT_EQ(diskReadOfLSN(0x600000), sector);

    auto unknown = answer({0xD6, GETSTT, 1, 0x20, 0x12, 0x00, 0x34, 0x56});
    // An LSN that was never handed out still gets a full sector, with just bytes 0 and 8 set. A
    // disk read of the same number gives no descriptor, so the two ways differ for unknown LSNs.
    Bytes blank(256, 0);
    blank[0] = 0x0F;
    blank[8] = 1;
    EXPECT_EQ(unknown, blank);
    EXPECT_TRUE(logContains("OP_RFM_GETSTT_FDInf(lsn=0x123456, path=unknown)"));
    EXPECT_FALSE(diskReadOfLSN(0x123456).has_value());

    // A link in a listing is described as itself, not as what it points at.
    root.link("H/secret", "/etc/passwd");
    // The folder is opened again under another number so that its listing includes the new link,
    // which is the fourth and last entry.
    ASSERT_EQ(answer(nameFrame(OPEN, 2, 1, 0, 0x81, "/H")), (Bytes{0x00}));
    const Bytes listing = answer({0xD6, READ, 2, 0x01, 0x00});
    ASSERT_EQ(listing.size(), 2u + 4 * 32);
    const Bytes link(listing.begin() + 2 + 3 * 32, listing.end());
    EXPECT_EQ(Bytes(link.begin(), link.begin() + 6), (Bytes{'s', 'e', 'c', 'r', 'e', 't' | 0x80}));
    const std::uint32_t linkLSN = (link[29] << 16) | (link[30] << 8) | link[31];
    EXPECT_EQ(pathOfLSN(linkLSN), root / "H/secret");
    auto linkSector = diskReadOfLSN(linkLSN);
    ASSERT_TRUE(linkSector.has_value());
    // The size of a symbolic link is the length of the path it holds, here 11. The size of the
    // real /etc/passwd would show that the link had been followed.
    const auto linkSize = static_cast<std::uint32_t>(std::string("/etc/passwd").size());
    EXPECT_EQ((*linkSector)[12], linkSize);
}

TEST_F(TessarineHostRFMTest, MakeAndDeleteFolders) {
    // The parent "new" doesn't exist either and is made along the way. Making a folder that is
    // already there also succeeds.
    EXPECT_EQ(answer(nameFrame(MAKDIR, 0, 4, 1, 0x01, "/H/new/sub")), (Bytes{0x00}));
    EXPECT_TRUE(std::filesystem::is_directory(root / "H/new/sub"));
    EXPECT_TRUE(logContains("OP_RFM_MAKDIR(path#0, pid=4, ppid=1, path=/H/new/sub) -> 0"));
    EXPECT_EQ(answer(nameFrame(MAKDIR, 0, 4, 1, 0x01, "/H/new")), (Bytes{0x00}));
    EXPECT_EQ(answer(nameFrame(MAKDIR, 0, 4, 1, 0x01, "../up")), (Bytes{214}));

    // The folder still contains "sub", so it is refused with 215 and both stay. Once "sub" itself
    // is named it is empty and can be removed.
    EXPECT_EQ(answer(nameFrame(DELETE, 0, 4, 1, 0x01, "/H/new")), (Bytes{215}));
    EXPECT_TRUE(std::filesystem::exists(root / "H/new/sub"));
    EXPECT_FALSE(logContains("OP_RFM_DELETE(path#0, pid=4, ppid=1, path=/H/new) -> 0"));
    EXPECT_EQ(answer(nameFrame(DELETE, 0, 4, 1, 0x01, "/H/new/sub")), (Bytes{0x00}));
    EXPECT_FALSE(std::filesystem::exists(root / "H/new/sub"));
    EXPECT_TRUE(logContains("OP_RFM_DELETE(path#0, pid=4, ppid=1, path=/H/new/sub) -> 0"));
    EXPECT_EQ(answer(nameFrame(DELETE, 0, 4, 1, 0x01, "/H/gone")), (Bytes{216}));
    EXPECT_FALSE(knowsPath(0));
}

TEST_F(TessarineHostRFMTest, ChangeDirectorySetsTheTablesTheModeNames) {
    root.makeFolder("H/work");
    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 5, 0, 0x01, "/H/work")), (Bytes{0x00}));
    EXPECT_EQ(currentDirectory(5), "/H/work");
    // Process 0 is named as the parent in the request, and its folder must not change along with
    // that of process 5.
    EXPECT_EQ(currentDirectory(0), "none");
    EXPECT_EQ(currentDirectory(5, true), "none");
    EXPECT_TRUE(logContains("OP_RFM_CHGDIR(path#0, pid=5, ppid=0, dataDir=/H/work) -> 0"));

    // Mode 0x04 resolves against the execution directory, which process 5 has none of yet: ".."
    // then lies above the root and names no top folder.
    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 5, 0, 0x04, "..")), (Bytes{214}));
    EXPECT_EQ(currentDirectory(5, true), "none");
    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 5, 0, 0x04, "/H")), (Bytes{0x00}));
    EXPECT_EQ(currentDirectory(5, true), "/H");
    EXPECT_EQ(currentDirectory(0, true), "none");
    EXPECT_TRUE(logContains("OP_RFM_CHGDIR(path#0, pid=5, ppid=0, execDir=/H) -> 0"));
    // The data folder is still the old one: the mode picks which of the two folders a request
    // sets.
    EXPECT_EQ(currentDirectory(5), "/H/work");

    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 5, 0, 0x01, "/H/missing")), (Bytes{216}));
    EXPECT_TRUE(logContains("OP_RFM_CHGDIR(path#0, pid=5, ppid=0) -> 216"));
    // A failed change leaves the process where it was; the log line of the failure then names no
    // folder.
    EXPECT_EQ(currentDirectory(5), "/H/work");

    // Relative names of the process now start at its data directory.
    root.writeFile("H/work/notes", "n");
    EXPECT_EQ(answer(nameFrame(OPEN, 1, 5, 0, 0x01, "notes")), (Bytes{0x00}));
    EXPECT_TRUE(logContains(
        "OP_RFM_OPEN(path#1, pid=5, ppid=0, mode=0x1, dataDir=/H/work, resolved=/H/work/notes) -> 0"));
    // A path above the root moves to its top folder; no top folder above the root is made up.
    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 6, 0, 0x01, "/H/../../..")), (Bytes{0x00}));
    EXPECT_EQ(currentDirectory(6), "/H");
    EXPECT_EQ(answer(nameFrame(CHGDIR, 0, 6, 0, 0x01, "/../..")), (Bytes{214}));
    EXPECT_EQ(currentDirectory(6), "/H");
}

TEST_F(TessarineHostRFMTest, ContextVariantsNameRelativeToAnLSN) {
    auto reply = answer(contextFrame(0x14, 0, 5, 0, 0x01, "/H"));
    ASSERT_EQ(reply.size(), 4u);
    // The reply is a status byte followed by the LSN of the new folder, high byte first, which
    // later frames can use as their starting point.
    const std::uint32_t lsn = (reply[1] << 16) | (reply[2] << 8) | reply[3];
    EXPECT_EQ(reply[0], 0x00);
    // A new host hands out its LSNs from 0x600000 on.
    EXPECT_EQ(lsn, 0x600000u);
    EXPECT_EQ(pathOfLSN(lsn), root / "H");
    EXPECT_EQ(currentDirectory(5), "/H");

    // Process 7 has never changed its folder, so the name can be resolved just through the LSN.
    // The log still shows "none" because that folder is not made the process's own.
    EXPECT_EQ(answer(contextFrame(0x12, 1, 7, lsn, 0x01, "data.txt")), (Bytes{0x00}));
    EXPECT_TRUE(
        logContains("OP_RFM_OPEN(path#1, pid=7, ppid=0, mode=0x1, dataDir=none, resolved=/H/data.txt) -> 0"));
    EXPECT_EQ(answer({0xD6, READ, 1, 0x00, 0x02}), (Bytes{0x00, 0x02, 'A', 'B'}));

    // Unknown LSN, LSN 0, and the root folder's own LSN: 216, the whole frame consumed.
    EXPECT_EQ(answer(contextFrame(0x12, 2, 7, 0, 0x01, "data.txt")), (Bytes{0xD8}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    EXPECT_EQ(answer(contextFrame(0x12, 2, 7, 0x7FFFFF, 0x01, "data.txt")), (Bytes{0xD8}));
    // Changing to the root does hand out an LSN, but a name can't start from it, as the 216 (0xD8)
    // below shows.
    auto rootReply = answer(contextFrame(0x14, 0, 5, 0, 0x01, "/"));
    ASSERT_EQ(rootReply.size(), 4u);
    const std::uint32_t rootLSN = (rootReply[1] << 16) | (rootReply[2] << 8) | rootReply[3];
    EXPECT_EQ(answer(contextFrame(0x12, 2, 7, rootLSN, 0x01, "H/data.txt")), (Bytes{0xD8}));

    // The other context operations run as their plain forms.
    EXPECT_EQ(answer(contextFrame(0x13, 0, 7, lsn, 0x01, "made")), (Bytes{0x00}));
    EXPECT_TRUE(std::filesystem::is_directory(root / "H/made"));
    EXPECT_EQ(answer(contextFrame(0x15, 0, 7, lsn, 0x01, "made")), (Bytes{0x00}));
    EXPECT_FALSE(std::filesystem::exists(root / "H/made"));
    EXPECT_EQ(answer(contextFrame(0x11, 3, 7, lsn, 0x02, "fresh")), (Bytes{0x00}));
    EXPECT_TRUE(std::filesystem::exists(root / "H/fresh"));

    // A CR inside the six header bytes does not end the frame.
    EXPECT_TRUE(exchange({0xD6, 0x12, 0x0D, 7, 0x0D, 0x0D, 0x0D, 0x01}).empty());
    // The four CRs in the header are read as a path number and an LSN. The frame ends at the CR
    // after the x, and the LSN 0x0D0D0D is unknown, so the answer is 216.
    EXPECT_EQ(answer({'x', 0x0D}), (Bytes{0xD8}));
}

TEST_F(TessarineHostRFMTest, DiskReadOfAListedLSNReturnsItsDescriptor) {
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x81, "/H")), (Bytes{0x00}));
    const Bytes listing = answer({0xD6, READ, 1, 0x00, 0x60});
    ASSERT_EQ(listing.size(), 2u + 3 * 32);
    // Skips the two count bytes and the entries ".." and "." to get at data.txt, whose LSN is then
    // read from the last three bytes of the entry.
    const Bytes file(listing.begin() + 2 + 2 * 32, listing.end());
    const std::uint32_t lsn = (file[29] << 16) | (file[30] << 8) | file[31];
    ASSERT_EQ(pathOfLSN(lsn), root / "H/data.txt");
    // The descriptor that the remote file manager gives for the LSN.
    const Bytes expected = answer({0xD6, GETSTT, 1, 0x20, static_cast<std::uint8_t>(lsn >> 16), 0,
                                   static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
    ASSERT_EQ(expected.size(), 256u);
    EXPECT_EQ(expected[12], 10); // the file's size

    // Any drive byte, no drive mounted: status, checksum, sector; no counter moves.
    auto replies = exchange({0x52, 0x07, static_cast<std::uint8_t>(lsn >> 16),
                             static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], (Bytes{0x00}));
    // The checksum is the plain sum of the sector's bytes. At most 256 times 255, or 65280, it
    // fits in 16 bits and is sent high byte first.
    std::uint16_t checksum = 0;
    for (auto b : expected) {
        checksum = static_cast<std::uint16_t>(checksum + b);
    }
    EXPECT_EQ(replies[1],
              (Bytes{static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum)}));
    EXPECT_EQ(replies[2], expected);
    // The sector comes from the remote-file table and not from a disk, so it isn't counted as a
    // disk read.
    EXPECT_EQ(f.host->statistics().readCount, 0);
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());

    // With the HDB-DOS mapping on the remote-file table is not consulted.
    f.host->setHDBDOSMapping(true);
    EXPECT_EQ(answer({0x52, 0x00, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
                      static_cast<std::uint8_t>(lsn)}),
              (Bytes{240}));
}

TEST_F(TessarineHostRFMTest, SessionInitClosesEveryHostFile) {
    const auto before = openDescriptorCount();
    ASSERT_EQ(answer(nameFrame(OPEN, 1, 1, 0, 0x03, "/H/data.txt")), (Bytes{0x00}));
    ASSERT_EQ(answer(nameFrame(CHGDIR, 0, 1, 0, 0x01, "/H")), (Bytes{0x00}));
    // The open file takes one descriptor; the change of folder takes none.
    EXPECT_EQ(openDescriptorCount(), before + 1);
    ASSERT_EQ(pathOfLSN(0x600000), root / "H");

    // The session-init byte gets no reply but has the same effect on remote files as the reset:
    // files are closed, and folders and LSNs are forgotten.
    EXPECT_TRUE(exchange({0x49}).empty());
    EXPECT_EQ(openDescriptorCount(), before);
    EXPECT_FALSE(knowsPath(1));
    EXPECT_EQ(currentDirectory(1), "none");
    EXPECT_EQ(pathOfLSN(0x600000), "unknown");
    // The guest may still use its old path number, which now gets the answer for an unknown one.
    EXPECT_EQ(answer({0xD6, READ, 1, 0x00, 0x04}), (Bytes{0x00, 0x00}));
    // LSNs are handed out from the first one again.
    EXPECT_EQ(answer(contextFrame(0x14, 0, 1, 0, 0x01, "/H")), (Bytes{0x00, 0x60, 0x00, 0x00}));
}
