// Seeds of the engine fuzz target: short guest sessions, one per area of the protocol, built from
// the frames the engine tests send (disk, session, named objects, printer, FASTWRITE, remote files).

#include "HostSendSeeds.h"

#include "GuestSession.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

using fuzzsupport::GuestSession;
using fuzzsupport::guestStep;
using Bytes = GuestSession::Bytes;

namespace {

// The carriage return ends the names in the rfm frames; named-object frames carry a length byte
// instead.
Bytes text(const std::string& s, bool carriageReturn = false) {
    Bytes bytes(s.begin(), s.end());
    if (carriageReturn)
        bytes.push_back(0x0D);
    return bytes;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The sector number takes three bytes, high byte first, and bits above 24 are dropped. Sector 635
// (0x27B) becomes 0x00, 0x02, 0x7B.
Bytes lsnFrame(std::uint8_t op, std::uint8_t drive, std::uint32_t lsn) {
    return {op, drive, std::uint8_t(lsn >> 16), std::uint8_t(lsn >> 8), std::uint8_t(lsn)};
}

// A 16-bit sum, high byte first. A full sector adds up to at most 256 * 255 = 65,280, so nothing
// is lost for 256 bytes.
Bytes checksum(const Bytes& data) {
    unsigned sum = 0;
    for (std::uint8_t b : data)
        sum += b;
    return {std::uint8_t(sum >> 8), std::uint8_t(sum)};
}

// Recomputes what the stage wrote at this sector: sector 1 covers bytes 256 to 511. It holds for
// both drives, as both images follow hostDriveByte from byte 0.
Bytes driveSector(std::uint32_t lsn) {
    Bytes sector(256);
    for (std::size_t i = 0; i < 256; ++i)
        sector[i] = fuzzsupport::hostDriveByte(lsn * 256 + i);
    return sector;
}

// The frame has 5 + 256 + 2 = 263 bytes. The data counts up from fill and wraps after 0xFF, so
// each byte value occurs once and the checksum is 0x7F, 0x80 whatever the fill.
Bytes writeFrame(std::uint8_t op, std::uint8_t drive, std::uint32_t lsn, std::uint8_t fill) {
    Bytes data(256);
    for (std::size_t i = 0; i < 256; ++i)
        data[i] = std::uint8_t(fill + i);
    return join({lsnFrame(op, drive, lsn), data, checksum(data)});
}

Bytes rfm(std::uint8_t sub, Bytes rest) {
    return join({{0xD6, sub}, rest});
}

// Binary mode keeps bytes such as 0x0A unchanged, and truncation replaces an earlier seed of the
// same name.
void save(const std::filesystem::path& folder, const std::string& name, const GuestSession& session) {
    const Bytes bytes = session.input();
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// Channel frames: open (SS.Open), write a block, poll, read, close (SS.Close).
Bytes channelOpen(std::uint8_t channel) {
    return {0xC4, channel, 0x29};
}
Bytes channelClose(std::uint8_t channel) {
    return {0xC4, channel, 0x2A};
}
// The length travels in one byte, so 256 bytes of data would be announced as 0.
Bytes channelWrite(std::uint8_t channel, const Bytes& data) {
    return join({{0x64, channel, std::uint8_t(data.size())}, data}); // 1 to 255 bytes
}

// A session that streams a file on the MIDI channel in blocks of 200 bytes.
GuestSession midiSession(const Bytes& file) {
    GuestSession session;
    session.block(channelOpen(14));
    // A file of 450 bytes is sent as 200, 200 and 50. With its three header bytes a frame has at
    // most 203 bytes, so it stays one block; an empty file sends no write frame.
    for (std::size_t at = 0; at < file.size(); at += 200) {
        const Bytes piece(file.begin() + long(at), file.begin() + long(std::min(file.size(), at + 200)));
        session.block(channelWrite(14, piece));
    }
    session.block({0x43}).block(channelClose(14)).block({0x43});
    return session;
}

// Writes the fixed seeds, then one for each small MIDI fixture. The seed's name is its file name,
// so a repeated name would overwrite the earlier seed. Blocks given without a step get 0: no clock
// movement and no outside event.
void writeHostSendSeeds(const std::filesystem::path& folder, const std::filesystem::path& midiFixtures) {
    std::filesystem::create_directories(folder);
    using namespace fuzzsupport;

    save(folder, "session",
         GuestSession()
             .block({0x5A, 0x01})
             .block({0x49})
             .block({0x00, 0x23, 0x54})
             .block({0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23})
             .block({0x8F, 0x90, 0x9F})
             .block({0xFE}, guestStep(stepShort))
             .block({0xF8, 0xFF}));

    // The stage mounts drives 0 and 1 only, so the frame for drive 2 addresses one it left alone.
    // The block after the 0xD2 frame is the checksum of the same sector, sent once the clock has
    // moved 200 ms.
    save(folder, "disk-reads",
         GuestSession()
             .block(lsnFrame(0x52, 0, 0))
             .block(lsnFrame(0x72, 1, 3))
             .block(lsnFrame(0x52, 2, 0))
             .block(lsnFrame(0xD2, 0, 1), guestStep(stepLamp))
             .block(checksum(driveSector(1)))
             .block(lsnFrame(0xF2, 1, 2))
             .block({0x00, 0x00})
             .block(join({lsnFrame(0x47, 0, 0x02), lsnFrame(0x53, 1, 0x0F)})));

    // Drive 1 has 16 sectors, so sector 2 is inside its image and sector 40 beyond the end. Drive
    // 0 has 161,280 / 256 = 630 sectors, which makes 629 its last.
    save(folder, "disk-writes",
         GuestSession()
             .block(writeFrame(0x57, 1, 2, 0x10))
             .block(writeFrame(0x77, 1, 40, 0x20))
             .block(writeFrame(0x57, 0, 629, 0x30))
             .block(lsnFrame(0x52, 1, 40)));

    // The mapping is switched after the first block and again after the last, so the frames
    // between run under the changed mapping. Sector 630 + 5 lies one whole image past sector 5.
    // The closing checksum, 0x00, 0x00, differs from the 0x7F, 0x80 of the data just written to
    // sector 12.
    save(folder, "hdbdos",
         GuestSession()
             .block({0x00}, guestStep(stepNoTime, eventToggleHDBDOS))
             .block(lsnFrame(0x52, 7, 5))
             .block(lsnFrame(0x52, 0, 630 + 5))
             .block(writeFrame(0x57, 0, 12, 0x40))
             .block(lsnFrame(0xD2, 0, 12))
             .block(checksum(Bytes(256, 0)), guestStep(stepNoTime, eventToggleHDBDOS)));

    // The first frame arrives one byte per block. Later the 600 ms steps fall inside frames: 0x52,
    // 0x01 is two bytes of five, and 0x57, 0x01, 0x00 is three of 263. The last such step also
    // drops the connection, and a whole frame follows it.
    save(folder, "split-watchdog",
         GuestSession()
             .bytewise(lsnFrame(0xD2, 1, 0))
             .block({0x00}, guestStep(stepWatchdog))
             .block({0x00})
             .block({0x52, 0x01}, guestStep(stepWatchdog))
             .block({0x00, 0x00, 0x00})
             .block({0x57, 0x01, 0x00}, guestStep(stepWatchdog))
             .block({0x00, 0x01}, guestStep(stepWatchdog, eventDisconnect))
             .block(lsnFrame(0x52, 1, 1)));

    // The reload falls between the 0xD2 frame and the two bytes after it. The eject falls between
    // two equal frames, so the same request meets drive 1 before and after losing its disk.
    save(folder, "media-change",
         GuestSession()
             .block(lsnFrame(0xD2, 1, 0), guestStep(stepNoTime, eventReloadDrive))
             .block({0x00, 0x00})
             .block(lsnFrame(0x52, 1, 0), guestStep(stepNoTime, eventEjectDrive))
             .block(lsnFrame(0x52, 1, 0)));

    // The second byte is the name's length and must be changed with the name: 8, 8, 11 and 9 here.
    // The fifth block holds two frames with empty names.
    save(folder, "named-objects",
         GuestSession()
             .block(join({{0x02, 8}, text("new1.dsk")}))
             .block(join({{0x01, 8}, text("new1.dsk")}))
             .block(join({{0x01, 11}, text("../drive0.d")}))
             .block(join({{0x02, 9}, text("/tmp/x.ds")}))
             .block({0x01, 0x00, 0x02, 0x00})
             .block(lsnFrame(0x52, 2, 0)));

    // Each printed byte carries its own 0x50, so three characters take six stream bytes.
    save(folder, "printer",
         GuestSession()
             .block({0x50, 'H', 0x50, 'I', 0x50, 0x0D})
             .block({0x46}, guestStep(stepLamp))
             .block({0x50, 0x1B, 0x50, 'E', 0x46}));

    save(folder, "fastwrite",
         GuestSession().block({0x85, 0x41, 0x91, 0x41, 0x9E, 0x41}).block({0x80}).block({0x42, 0x8E, 0x0D}));

    // The two-byte lengths count the text that follows: 5 for "hello" and 6 for "line\rX", whose
    // carriage return is data. file.txt is used under number 1 up to its 0x0D frame, then named
    // again under number 2.
    save(folder, "rfm-files",
         GuestSession()
             .block(rfm(0x01, join({{1, 1, 0, 0x03}, text("file.txt", true)})))
             .block(rfm(0x08, join({{1, 0x00, 0x05}, text("hello")})))
             .block(rfm(0x0A, join({{1, 0x00, 0x06}, text("line\rX")})))
             .block(rfm(0x06, {1, 0, 0, 0, 0}))
             .block(rfm(0x07, {1, 0x00, 0x10}))
             .block(rfm(0x09, {1, 0x00, 0x10}))
             .block(rfm(0x0B, {1, 0x02}))
             .block(rfm(0x0B, {1, 0x05}))
             .block(rfm(0x0B, {1, 0x06}))
             .block(rfm(0x0B, {1, 0x0F}))
             .block({0x00, 0x20})
             .block(rfm(0x0B, {1, 0x20}))
             .block({0x60, 0x00, 0x00, 0x00})
             .block(rfm(0x0C, {1, 0x00, 0x00}))
             .block(rfm(0x0D, {1}))
             .block(rfm(0x02, join({{2, 1, 0, 0x01}, text("file.txt", true)})))
             .block(rfm(0x07, {2, 0x01, 0x00}))
             .block(rfm(0x0D, {2})));

    // The second write holds two command lines. In its "dix", the 0x08 is a backspace, so a reader
    // that applies it sees "ts disk show 1".
    save(folder, "channel-commands",
         GuestSession()
             .block({0x45, 2})
             .block(channelOpen(2))
             .block(channelWrite(2, text("ts disk show\r")))
             .block({0x43})
             .block({0x63, 2, 0x40})
             .block(channelWrite(2, text("ts config set Foo bar\rts dix\x08sk show 1\r")))
             .block({0x43, 0x43})
             .block(channelWrite(2, text("tcp show\rhello\r")))
             .block({0x44, 2, 0x01})
             .block(join({{0xC4, 2, 0x28}, Bytes(26, 0)}))
             .block({0xC3, 2, 'x', 0xC3, 2, 0x0D})
             .block(channelClose(2))
             .block({0xC5, 2, 0x43}));

    // In Telnet 255 starts a command, so the two three-byte groups are option commands; a doubled
    // 255 stands for one data byte of that value.
    const Bytes telnetPeer = {255, 253, 1,   255,  251, 24,  'l', 'o',  'g',
                              'i', 'n', ':', '\r', 0,   255, 255, '\r', '\n'};
    // eventToPeer redirects just the next block, so telnetPeer and "bye" come from the TCP peer
    // and the other blocks from the guest. The peer ends its connection only after "bye" has been
    // delivered.
    save(folder, "bridge-connect",
         GuestSession()
             .block(channelOpen(3))
             .block(channelWrite(3, text("tcp connect peer 23\r")), guestStep(stepShort))
             .block({0x43, 0x63, 3, 0x20}, guestStep(stepNoTime, eventToPeer))
             .block(telnetPeer)
             .block({0x43, 0x63, 3, 0x20})
             .block(channelWrite(3, {'u', 's', 'e', 'r', 0xFF, 0x0D}), guestStep(stepNoTime, eventToPeer))
             .block(text("bye\r\n"), guestStep(stepShort, eventPeerEnds))
             .block({0x43, 0x43})
             .block(channelClose(3)));
    // The peer connects after the listen command, so the connection comes before "tcp join 1" is
    // sent on channel 5.
    save(
        folder, "bridge-listen",
        GuestSession()
            .block(channelOpen(4))
            .block(channelWrite(4, text("tcp listen 6800 telnet\r")), guestStep(stepShort, eventPeerConnects))
            .block({0x43, 0x63, 4, 0x40})
            .block(channelOpen(5))
            .block(channelWrite(5, text("tcp join 1\r")), guestStep(stepShort, eventToPeer))
            .block(telnetPeer)
            .block({0x43, 0x63, 5, 0x40})
            .block(channelWrite(5, text("tcp kill 1\r")))
            .block({0x43, 0x43}));

    // A hex escape runs on through every hex digit; \x02 ends here only because "w" is not one. A
    // text starting with a to f would need a split literal.
    save(folder, "windows-and-fastwrite",
         GuestSession()
             .block(channelOpen(0x81))
             .block({0x91, 'H', 0x91, 'i', 0x91, 0x0D})
             .block(channelWrite(0x81, text("\x1b\x20\x02window")))
             .block({0x43})
             .block(channelOpen(5))
             .block({0x85, 'a', 0x85, 0x0D, 0x43})
             .block(channelClose(0x81)));

    // The pair 0x3E, 0x64 has no status byte and relies on MIDI running status from 0x90. The
    // bytes from 0xF0 to 0xF7 form one system exclusive message.
    save(folder, "midi-raw",
         GuestSession()
             .block(channelOpen(14))
             .block(channelWrite(14, {0x90, 0x3C, 0x64, 0x3E, 0x64, 0x80, 0x3C, 0x00}))
             .block({0x8E, 0xF8, 0x8E, 0xC0, 0x8E, 0x05})
             .block(channelWrite(14, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}))
             .block({0x43})
             .block(channelClose(14)));

    std::error_code error;
    // With the error code, a fixture folder that cannot be opened gives an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(midiFixtures, error)) {
        if (entry.path().extension() != ".mid")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The limit keeps these seeds short: 2,048 bytes make ten writes of 200 and one of 48.
        if (file.size() <= 2048)
            save(folder, "midi-file-" + entry.path().stem().string(), midiSession(file));
    }

    // The frames naming "sub" come before those that use "sub/inner". The name of 300 letters has
    // no carriage return: its 306-byte frame is cut into 255 and 51, the 600 ms step follows, and
    // only then does the last block bring "b" and the carriage return.
    save(folder, "rfm-names",
         GuestSession()
             .block(rfm(0x03, join({{0, 1, 0, 0x03}, text("sub", true)})))
             .block(rfm(0x04, join({{0, 1, 0, 0x1B}, text("sub", true)})))
             .block(rfm(0x01, join({{3, 1, 0, 0x03}, text("inner", true)})))
             .block(rfm(0x0D, {3}))
             .block(rfm(0x02, join({{4, 1, 0, 0x81}, text(".", true)})))
             .block(rfm(0x07, {4, 0x02, 0x00}))
             .block(rfm(0x0D, {4}))
             .block(rfm(0x14, join({{5, 1, 0x60, 0x00, 0x00, 0x1B}, text("..", true)})))
             .block(rfm(0x12, join({{6, 1, 0x60, 0x00, 0x00, 0x01}, text("sub/inner", true)})))
             .block(rfm(0x05, join({{0, 1, 0, 0x02}, text("sub/inner", true)})))
             .block(rfm(0x05, join({{0, 1, 0, 0x02}, text("../../etc/passwd", true)})))
             .block(rfm(0x02, join({{7, 1, 0, 0x01}, text("..........", true)})))
             .block(rfm(0x20, {}))
             .block(rfm(0x01, join({{8, 1, 0, 0x03}, Bytes(300, 'a')})), guestStep(stepWatchdog))
             .block(text("b", true)));
}
