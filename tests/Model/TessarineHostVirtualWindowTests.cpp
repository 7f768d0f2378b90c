/*
 * Checks the host's text windows from both sides: guest output that becomes window text, and typed
 * text that becomes guest input. Guest traffic enters as frames through send(), while some tests
 * call the virtual serial object directly; the results are read back from that object. A window
 * appears when its channel is opened, written to or typed into, and stays listed after a close
 * until the session is reset. Each test builds its own fixture, and the table test one per row, so
 * no window text carries over.
 */
#include <gtest/gtest.h>

#include <string>

#include "HostTestSupport.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// window() and text() take a position in the channel-ordered list, not a channel, so an index can
// mean another window once a lower channel appears.
struct WindowFixture : HostFixture {
    // The guest's block write of bytes on a window channel (opened first, as the guest does).
    void write(std::uint8_t channel, const Bytes& bytes) {
        send({0x45, channel});
        // The length travels in a single byte, so one call can carry at most 255 bytes.
        Bytes frame{0x64, channel, static_cast<std::uint8_t>(bytes.size())};
        frame.insert(frame.end(), bytes.begin(), bytes.end());
        send(frame);
    }
    const TessarineVirtualWindow& window(std::size_t index) const {
        return host->virtualSerial().virtualWindows().at(index);
    }
    const std::string& text(std::size_t index) const {
        return host->virtualSerial().virtualWindowText(window(index).channel);
    }
    std::vector<std::uint8_t> channels() const {
        std::vector<std::uint8_t> list;
        for (const auto& w : host->virtualSerial().virtualWindows()) {
            list.push_back(w.channel);
        }
        return list;
    }
};

} // namespace

TEST(TessarineHostVirtualWindow, GuestOutputBecomesWindowText) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    // Backspace and DEL both remove one character, a line break included: in row three the first
    // DEL takes the newline made from 0x0D and the second takes x. A tab becomes four spaces
    // wherever it falls, and a form feed clears what came before it.
    const Case cases[] = {
        {{'A', 'B', 0x0D, 0x0A, 'C'}, "AB\nC"},
        {{'A', 'B', 0x08, 'C', 0x09, 'D'}, "AC    D"},
        {{'x', 0x0D, 0x7F, 0x7F, 'y'}, "y"},
        {{'o', 'l', 'd', 0x0C, 'n', 'e', 'w'}, "new"},
        {{'a', 0x1B, 0x07, 0x00, 0x80, 0xE9, 0xFF, 'b'}, "ab"},
    };
    for (const auto& c : cases) {
        WindowFixture f;
        f.write(0x82, c.bytes);
        ASSERT_EQ(f.host->virtualSerial().virtualWindows().size(), 1u);
        EXPECT_EQ(f.text(0), c.text);
        EXPECT_EQ(f.window(0).title, "/Z2");
        EXPECT_EQ(f.window(0).displayNumber(), 2);
        EXPECT_TRUE(f.window(0).isOpen);
    }
}

TEST(TessarineHostVirtualWindow, TextKeepsItsLast12000Characters) {
    WindowFixture f;
    std::string sent;
    for (int i = 0; i < 12010; ++i) {
        sent += static_cast<char>('a' + i % 26);
    }
    // FASTWRITE to window 1 (code 0x91), one byte per frame.
    for (char c : sent) {
        f.send({0x91, static_cast<std::uint8_t>(c)});
    }
    ASSERT_EQ(f.host->virtualSerial().virtualWindows().size(), 1u);
    EXPECT_EQ(f.window(0).channel, 0x81);
    // 12010 characters against a cap of 12000 lose the oldest 10, so the kept text starts at the
    // letter k.
    EXPECT_EQ(f.text(0), sent.substr(10));
}

TEST(TessarineHostVirtualWindow, WindowsAreListedInChannelOrderAndKeepTheirText) {
    WindowFixture f;
    f.send({0xC3, 0x8F, 'z'});
    EXPECT_EQ(f.window(0).title, "/Z15");
    // Output opens a window whose channel the guest never opened.
    EXPECT_TRUE(f.window(0).isOpen);
    f.send({0x45, 0x81});
    f.send({0x45, 0x85});
    f.write(0x83, {'h', 'i'});
    // Windows were created in the order 0x8F, 0x81, 0x85, 0x83, yet are listed by channel. Index 1
    // therefore means 0x83 in the checks below.
    EXPECT_EQ(f.channels(), (std::vector<std::uint8_t>{0x81, 0x83, 0x85, 0x8F}));

    f.send({0xC5, 0x83});
    EXPECT_FALSE(f.window(1).isOpen);
    EXPECT_EQ(f.text(1), "hi");
    // New output reopens a closed window and appends to the text it kept.
    f.send({0xC3, 0x83, '!'});
    EXPECT_TRUE(f.window(1).isOpen);
    EXPECT_EQ(f.text(1), "hi!");

    f.host->virtualSerial().clearVirtualWindow(0x83);
    EXPECT_EQ(f.text(1), "");
    EXPECT_TRUE(f.window(1).isOpen);
    // Clearing a channel that has no window must not create one, so the count stays at four.
    f.host->virtualSerial().clearVirtualWindow(0x84);
    f.host->virtualSerial().clearVirtualWindow(0x80);
    EXPECT_EQ(f.host->virtualSerial().virtualWindows().size(), 4u);

    f.host->resetGuestSessionState();
    EXPECT_TRUE(f.host->virtualSerial().virtualWindows().empty());
}

TEST(TessarineHostVirtualWindow, TypedTextIsQueuedAsGuestInput) {
    WindowFixture f;
    f.host->virtualSerial().sendVirtualWindowInput("dir\n", 0x81);
    // The typed newline reaches the guest as a carriage return.
    EXPECT_EQ(f.host->virtualSerial().virtualSerialInput().at(0x81), (Bytes{'d', 'i', 'r', 0x0D}));
    ASSERT_EQ(f.host->virtualSerial().virtualWindows().size(), 1u);
    EXPECT_TRUE(f.window(0).isOpen);
    // Not echoed.
    EXPECT_EQ(f.text(0), "");

    // Outside ASCII: nothing queued, no window.
    f.host->virtualSerial().sendVirtualWindowInput("\xC3\xA9\xE2\x82\xAC", 0x82);
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialInput().count(0x82));
    EXPECT_EQ(f.host->virtualSerial().virtualWindows().size(), 1u);

    // Kept: BS, TAB, CR, ESC and printable ASCII; a base letter without its combining mark.
    f.host->virtualSerial().sendVirtualWindowInput("e\xCC\x81\x08\t\x1B\x01~", 0x82);
    EXPECT_EQ(f.host->virtualSerial().virtualSerialInput().at(0x82), (Bytes{'e', 0x08, 0x09, 0x1B, '~'}));
    f.host->virtualSerial().sendVirtualWindowInput("x", 0x80);
    f.host->virtualSerial().sendVirtualWindowInput("", 0x83);
    // The two windows are 0x81 and 0x82: channel 0x80 is refused, and empty text opens nothing on
    // 0x83.
    EXPECT_EQ(f.host->virtualSerial().virtualWindows().size(), 2u);
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialInput().count(0x80));
}

// A backspace takes back what an earlier write showed, and a write is cut to the cap only after
// all of it is applied (backspaces at its end can keep it under the cap).
TEST(TessarineHostVirtualWindow, BackspacesReachEarlierOutputAndTheCapComesAfterTheWholeWrite) {
    WindowFixture f;
    const auto output = [&](const std::string& text) {
        f.host->virtualSerial().appendVirtualWindowOutput(
            ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x84);
    };
    output("OS9: dirx");
    output("\b\b");
    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // \x7F escape.
    output("\x7F"
           "el\r");
    EXPECT_EQ(f.host->virtualSerial().virtualWindowText(0x84), "OS9: del\n");

    std::string burst;
    for (int i = 0; i < 12005; ++i) {
        burst += static_cast<char>('a' + i % 26);
    }
    // 9 characters already shown plus 12005 make 12014, over the cap, but the 20 backspaces bring
    // the total down to 11994. Cutting before they were applied would lose 14 characters from the
    // front.
    output(burst + std::string(20, '\b'));
    EXPECT_TRUE(f.host->virtualSerial().virtualWindowText(0x84) == "OS9: del\n" + burst.substr(0, 11985));
    output("\x0C"
           "top");
    EXPECT_EQ(f.host->virtualSerial().virtualWindowText(0x84), "top");
    EXPECT_EQ(f.host->virtualSerial().virtualWindowText(0x85), "") << "no window";
}
