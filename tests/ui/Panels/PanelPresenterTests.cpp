/*
 * Checks the functions that turn host status values into the strings, colours, symbols and
 * identifiers the panels show, without building a widget or a host. Each test passes a plain
 * struct or a literal to a presenter and compares what comes back. Tiles, badges and lamps are
 * looked up by index, so the order in which a presenter returns them is pinned here too. Where a
 * test changes a status partway through, the later expectations still rest on the fields set
 * earlier.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/DevicePresenters.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/PanelStrings.h"
#include "ui/Panels/StatisticsPresenter.h"

namespace {

// Keeps the tiles' order, so an index into the result is also the index of the tile it came from.
QStringList values(const std::vector<StatTile>& tiles) {
    QStringList out;
    for (const StatTile& tile : tiles) {
        out << tile.value;
    }
    return out;
}

QStringList titles(const std::vector<StatTile>& tiles) {
    QStringList out;
    for (const StatTile& tile : tiles) {
        out << tile.title;
    }
    return out;
}

} // namespace

TEST(StatisticsPresenter, FreshHostTilesInOrderWithTheirTints) {
    const std::vector<StatTile> tiles = statisticsPresenter::allTiles(TessarineStatistics{});
    EXPECT_EQ(titles(tiles),
              QStringList({"Last Opcode", "Last LSN", "Sectors Read", "Sectors Written", "Reads OK",
                           "Writes OK", "Last Drive", "Last GetStat", "Last SetStat", "Read Retries",
                           "Write Retries", "Last Error", "Checksum"}));
    // Nothing done yet reads differently by kind: counters show 0, the two stat requests and the
    // error show None, the opcode shows Idle, and the checksum still goes through the hex form.
    EXPECT_EQ(values(tiles),
              QStringList({"Idle", "0", "0", "0", "0%", "0%", "0", "None", "None", "0", "0", "None", "0x0"}));
    EXPECT_EQ(tiles[0].tint, TessarinePalette::accent());
    EXPECT_EQ(tiles[3].tint, TessarinePalette::amber());
    EXPECT_EQ(tiles[4].tint, TessarinePalette::green());
    // From Last Drive at index 6 to Checksum at 12, every tile has the secondary tint; the title
    // in the message tells which one broke.
    for (std::size_t i = 6; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].tint, TessarinePalette::secondary()) << tiles[i].title.toStdString();
    }
}

TEST(StatisticsPresenter, DisplayNamesHexAndNegativePercentages) {
    struct Case {
        std::uint64_t value;
        const char* hex;
    };
    // Digits are upper case and not padded: 171 is 10 * 16 + 11, so 0xAB.
    for (const Case& c : {Case{0, "0x0"}, Case{10, "0xA"}, Case{171, "0xAB"}, Case{0xBEEF, "0xBEEF"}}) {
        EXPECT_EQ(statisticsPresenter::hex(c.value), QString::fromLatin1(c.hex));
    }
    TessarineStatistics s;
    s.lastOpCode = 0x85;
    // 41 is shown by its display name, while 200 on the next line is shown in hex: 12 * 16 + 8
    // gives 0xC8.
    s.lastGetStat = 41;
    s.lastSetStat = 200;
    s.lastLSN = 1234;
    // A negative percentage must reach the tile with its sign, not cut off at 0.
    s.percentReadsOK = -50;
    s.lastError = 244;
    s.lastCheckSum = 0x7F80;
    const QStringList shown = values(statisticsPresenter::allTiles(s));
    EXPECT_EQ(shown[0], "OP_FASTWRITE");
    EXPECT_EQ(shown[1], "1234");
    EXPECT_EQ(shown[4], "-50%");
    EXPECT_EQ(shown[7], "SS.Open");
    EXPECT_EQ(shown[8], "0xC8");
    EXPECT_EQ(shown[11], "0xF4");
    EXPECT_EQ(shown[12], "0x7F80");

    // Code 0 is a real request (SS.Opt), told apart from none sent.
    s.lastGetStat = 0;
    s.lastSetStat.reset();
    const QStringList optionRequest = values(statisticsPresenter::allTiles(s));
    EXPECT_EQ(optionRequest[7], "SS.Opt");
    EXPECT_EQ(optionRequest[8], "None");
}

TEST(StatisticsPresenter, LogLineCountSkipsEmptyPieces) {
    struct Case {
        const char* log;
        int lines;
    };
    // Splitting "a\n\nb\n" gives a, an empty piece, b and another empty piece, so 2 are counted;
    // three bare newlines give only empty pieces and count 0.
    for (const Case& c :
         {Case{"a\n\nb\n", 2}, Case{"", 0}, Case{"a", 1}, Case{"\n\n\n", 0}, Case{"x\ny", 2}}) {
        EXPECT_EQ(statisticsPresenter::logLineCount(QString::fromLatin1(c.log)), c.lines) << c.log;
    }
    // The unit is not inflected, so a count of 1 still reads "lines".
    EXPECT_EQ(statisticsPresenter::lineCountText(1), "1 lines");
}

TEST(ChannelPresenter, StatusTextSymbolAndLamps) {
    struct Case {
        bool open;
        bool tcp;
        std::int64_t pending;
        const char* text;
        const char* symbol;
    };
    // The rows pin the precedence: TCP backing wins even with 5 bytes pending, pending bytes win
    // over open or closed, and only with nothing pending does isOpen choose between Open and Idle.
    // The symbol changes with TCP backing alone.
    for (const Case& c : {Case{true, true, 5, "TCP", "network"},
                          Case{false, false, 1, "1 B", "point.3.connected.trianglepath.dotted"},
                          Case{true, false, 37, "37 B", "point.3.connected.trianglepath.dotted"},
                          Case{true, false, 0, "Open", "point.3.connected.trianglepath.dotted"},
                          Case{false, false, 0, "Idle", "point.3.connected.trianglepath.dotted"}}) {
        TessarineVirtualChannelStatus status;
        status.isOpen = c.open;
        status.isTCPBacked = c.tcp;
        status.pendingBytes = c.pending;
        EXPECT_EQ(channelPresenter::statusText(status), QString::fromLatin1(c.text));
        EXPECT_EQ(channelPresenter::symbol(status), QString::fromLatin1(c.symbol));
    }
    TessarineVirtualChannelStatus status;
    status.number = 3;
    // Only outgoing activity is set, on a channel that is not open, so Out must be lit while Open
    // stays dark: one lamp does not imply the other.
    status.outgoingActive = true;
    EXPECT_EQ(channelPresenter::title(status), "Channel 3");
    const std::vector<TrafficLamp> lamps = channelPresenter::lamps(status);
    // An assertion that ends the test, because indexing a shorter vector below would be undefined
    // behaviour.
    ASSERT_EQ(lamps.size(), 3u);
    EXPECT_EQ(lamps[0].label, "Open");
    EXPECT_EQ(lamps[0].symbol, "power");
    EXPECT_FALSE(lamps[0].isOn);
    EXPECT_EQ(lamps[0].colour, TessarinePalette::green());
    EXPECT_EQ(lamps[1].label, "In");
    EXPECT_EQ(lamps[1].symbol, "arrow.down");
    EXPECT_EQ(lamps[1].colour, TessarinePalette::amber());
    EXPECT_EQ(lamps[2].label, "Out");
    EXPECT_EQ(lamps[2].symbol, "arrow.up");
    EXPECT_TRUE(lamps[2].isOn);
    EXPECT_EQ(lamps[2].colour, TessarinePalette::blue());
    EXPECT_EQ(channelPresenter::lampValue(true), "Active");
    EXPECT_EQ(channelPresenter::lampValue(false), "Idle");
}

TEST(PrinterPresenter, DestinationFlushAndStateColour) {
    TessarinePrinterStatus status;
    // With neither a saved file nor a printer there is no line to show, which is told by nullopt
    // rather than an empty string.
    EXPECT_EQ(printerPresenter::lastDestinationText(status, "/home/ann"), std::nullopt);
    status.bytesReceived = 10;
    status.pendingBytes = 10;
    status.flushedJobs = 2;
    status.lastOutputPath = "/home/ann/Documents/Tessarine Printouts/Job 1.txt";
    status.lastPrintedTo = "Office_Laser";
    // Both parts are present, so they are joined by a bullet; the home directory shortens to ~ and
    // the underscore in the printer's name becomes a space.
    EXPECT_EQ(
        printerPresenter::lastDestinationText(status, "/home/ann"),
        QString::fromUtf8("Last saved: ~/Documents/Tessarine Printouts/Job 1.txt  \u2022  Last printed on "
                          "Office Laser"));
    // This path begins with the same characters as the home directory but lies outside it, so it
    // must stay whole. With the printer reset, the bullet and the second part go as well.
    status.lastOutputPath = "/home/annex/job.txt";
    status.lastPrintedTo.reset();
    EXPECT_EQ(printerPresenter::lastDestinationText(status, "/home/ann/"), "Last saved: /home/annex/job.txt");

    // The counts set above are still in the status, but no flush time was ever given, hence
    // "Never".
    std::vector<StatisticItem> badges = printerPresenter::metrics(status);
    ASSERT_EQ(badges.size(), 4u);
    EXPECT_EQ(badges[0], (StatisticItem{"Bytes", "10"}));
    EXPECT_EQ(badges[1], (StatisticItem{"Pending", "10"}));
    EXPECT_EQ(badges[2], (StatisticItem{"Flushes", "2"}));
    EXPECT_EQ(badges[3], (StatisticItem{"Last Flush", "Never"}));
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); // 22:13:20 UTC
    // The explicit locale fixes the 12-hour form, in which 22:13:20 reads 10:13:20 PM.
    EXPECT_EQ(printerPresenter::lastFlushText(at, QLocale(QLocale::English, QLocale::UnitedStates)),
              "10:13:20 PM");
    EXPECT_FALSE(printerPresenter::lastFlushText(at).contains("UTC"));

    EXPECT_EQ(printerPresenter::stateColour("Receiving"), TessarinePalette::accent());
    EXPECT_EQ(printerPresenter::stateColour("Error"), TessarinePalette::red());
    EXPECT_EQ(printerPresenter::stateColour("Idle"), idleStateColour());
}

TEST(PanelText, PrinterNamesAndHomePaths) {
    EXPECT_EQ(panelText::printerDisplayName("Old_Queue_2"), "Old Queue 2");
    // The home directory itself shortens to a bare ~, with no slash after it.
    EXPECT_EQ(panelText::abbreviatingHome("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(panelText::abbreviatingHome("/srv/x", "/home/ann"), "/srv/x");
}

TEST(MIDIPresenter, ProgressTextsAndStateColours) {
    TessarineMIDIStatus status;
    EXPECT_EQ(midiPresenter::fileByteProgress(status), "0");
    EXPECT_EQ(midiPresenter::trackProgress(status), "0");
    status.fileBytesReceived = 1200;
    status.completedFileTracks = 2;
    // A file whose total is not known yet shows a question mark for it. Tracks differ: 2 completed
    // with no expected count still reads 0, and the pair appears only once the total is set.
    EXPECT_EQ(midiPresenter::fileByteProgress(status), "1200 / ?");
    EXPECT_EQ(midiPresenter::trackProgress(status), "0");
    status.expectedFileBytes = 4000;
    status.expectedFileTracks = 3;
    EXPECT_EQ(midiPresenter::fileByteProgress(status), "1200 / 4000");
    EXPECT_EQ(midiPresenter::trackProgress(status), "2 / 3");

    struct Case {
        const char* state;
        QColor colour;
    };
    // "Receiving MIDI" is idle although "Receiving MIDI File" is active, so matching on the shared
    // beginning would give the wrong colour.
    for (const Case& c : {Case{"Playing MIDI File", TessarinePalette::accent()},
                          Case{"Receiving MIDI File", TessarinePalette::accent()},
                          Case{"Raw MIDI", TessarinePalette::accent()},
                          Case{"Error", TessarinePalette::red()}, Case{"Stopped", TessarinePalette::amber()},
                          Case{"Idle", idleStateColour()}, Case{"Receiving MIDI", idleStateColour()}}) {
        EXPECT_EQ(midiPresenter::stateColour(QString::fromLatin1(c.state)), c.colour) << c.state;
    }
    TessarineMIDIStatus fresh;
    QStringList shown;
    for (const StatisticItem& item : midiPresenter::metrics(fresh)) {
        shown << item.title + "=" + item.value;
    }
    // Joining title and value lets one comparison cover the badges' order, names and fresh values.
    EXPECT_EQ(shown, QStringList({"Backend=Unavailable", "Output=None", "Bytes=0", "File Bytes=0", "Tracks=0",
                                  "Messages=0", "Available=No"}));
}

TEST(PanelIdentifiers, SlugsOfTitles) {
    // Titles are lowered and their spaces become hyphens, after a prefix for the kind of item.
    EXPECT_EQ(panelId::statTile("Last Opcode"), "tessarine-stat-last-opcode");
    EXPECT_EQ(panelId::badge(panelId::midi, "File Bytes"), "tessarine-midi-file-bytes");
    EXPECT_EQ(panelId::channel(3, "out"), "tessarine-channel-3-out");
}
