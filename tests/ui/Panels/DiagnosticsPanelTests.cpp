/*
 * Drives a diagnostics page and a virtual channels card against an in-process host and compares
 * what the widgets show with what the host recorded. A test sends guest bytes or log text to the
 * host, lets the fixture take a turn so that the session passes the change on, then flushes the
 * page's frame pacers before reading tiles, labels and text. That order matters: a widget read
 * before the turn or the flush may still show the previous state. Widgets are looked up by the
 * identifiers in panelId, so the tests depend on those names and not on the layout.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "PanelTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/MetricTile.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/LoggingPanelView.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/StatisticsGridView.h"
#include "ui/Panels/StatisticsPresenter.h"
#include "ui/Panels/StreamTextView.h"
#include "ui/Panels/VirtualChannelsView.h"

namespace {

// A tile that is not found gives a null string, so a comparison with expected text fails without
// dereferencing a null pointer.
QString tileValue(QWidget* root, const char* title) {
    auto* tile = viewTest::find<MetricTile>(root, panelId::statTile(QString::fromLatin1(title)));
    return tile ? tile->value() : QString();
}

// A missing label also gives a null string, which Qt compares equal to "", so an expectation of
// empty text could not tell a missing label from an empty one.
QString labelText(QWidget* root, const QString& name) {
    auto* label = viewTest::find<QLabel>(root, name);
    return label ? label->text() : QString();
}

// A zero-filled image of four sectors: every sector's checksum is 0.
QString writeBlankImage(const QTemporaryDir& folder) {
    const QString path = folder.filePath("blank.dsk");
    // The file is closed when this object leaves scope, so the 1,024 bytes are written out before
    // a caller hands the path to the host.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4 * 256, '\0'));
    return path;
}

// One guest read of sector 0 of drive 0 with its (zero) checksum; re-read with OP_REREADEX.
void guestRead(TessarineHost& host, bool again) {
    const std::uint8_t op = again ? TessarineHost::OPREREADEX : TessarineHost::OPREADEX;
    // The frame is the opcode, the drive number and a three-byte sector number. The checksum
    // follows as a separate send because it is the guest's reply to the sector data.
    const Bytes frame{op, 0, 0, 0, 0};
    host.send(frame);
    const Bytes checksum{0, 0};
    host.send(checksum);
}

// The page's views take what changed at most once a frame: shows the frame now.
void showFrame(DiagnosticsPage& page) {
    // The statistics and the log are held back by two separate pacers, so both must be flushed
    // before the whole page is up to date.
    page.snapshot()->refreshes().flush();
    page.log()->edits().flush();
}

} // namespace

TEST(DiagnosticsPage, FreshHostTilesThenReadsWithOneReRead) {
    PanelFixture f;
    DiagnosticsPage page(f.context());
    viewTest::present(&page, QSize(900, 900));
    const char* order[] = {"Last Opcode",   "Last LSN",   "Sectors Read", "Sectors Written", "Reads OK",
                           "Writes OK",     "Last Drive", "Last GetStat", "Last SetStat",    "Read Retries",
                           "Write Retries", "Last Error", "Checksum"};
    const char* fresh[] = {"Idle", "0", "0", "0", "0%", "0%", "0", "None", "None", "0", "0", "None", "0x0"};
    // The two arrays run in parallel: entry i of the second is the text expected in the tile
    // titled by entry i of the first, so an added tile needs an entry in both and a higher bound.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(tileValue(&page, order[i]), QString::fromLatin1(fresh[i])) << order[i];
    }

    QTemporaryDir folder;
    f.host().insertVirtualDisk(0, writeBlankImage(folder).toStdString());
    // Three reads with one re-read among them give 3 sectors and 1 retry. Two of three is 66.67%,
    // and the expected "66%" shows that the share is cut down, not rounded. The plain read comes
    // last so that the opcode tile ends on OP_READEX.
    guestRead(f.host(), false);
    guestRead(f.host(), true);
    guestRead(f.host(), false);
    f.turn();
    showFrame(page);
    EXPECT_EQ(tileValue(&page, "Sectors Read"), "3");
    EXPECT_EQ(tileValue(&page, "Read Retries"), "1");
    EXPECT_EQ(tileValue(&page, "Reads OK"), "66%");
    EXPECT_EQ(tileValue(&page, "Last Opcode"), "OP_READEX");
    EXPECT_EQ(tileValue(&page, "Last Error"), "None");

    // A read of a drive with no disk is answered 240 (0xF0); a good read after it leaves the last
    // error as it was.
    f.host().send(Bytes{TessarineHost::OPREADEX, 1, 0, 0, 0});
    f.host().send(Bytes{0, 0});
    guestRead(f.host(), false);
    f.turn();
    showFrame(page);
    // The log writes the error in decimal and the tile in hexadecimal: 240 is 15 * 16, hence 0xF0.
    EXPECT_NE(f.host().log().find("-> 240"), std::string::npos);
    EXPECT_EQ(tileValue(&page, "Last Error"), "0xF0");

    // A GETSTAT of code 0 is shown by its name; no SETSTAT has been sent yet.
    f.host().send(Bytes{TessarineHost::OPGETSTAT, 0, 0x00});
    f.turn();
    showFrame(page);
    EXPECT_EQ(tileValue(&page, "Last GetStat"), "SS.Opt");
    EXPECT_EQ(tileValue(&page, "Last SetStat"), "None");
}

TEST(DiagnosticsPage, LogCountClearCopyAndFixedHeight) {
    PanelFixture f;
    DiagnosticsPage page(f.context());
    viewTest::present(&page, QSize(900, 900));
    auto* view = viewTest::find<StreamTextView>(&page, panelId::activityLogText);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(labelText(&page, panelId::activityLogLineCount), "0 lines");

    // The empty line between "a" and "b" stays in the text but is left out of the count, which is
    // why three line ends give "2 lines".
    f.host().setLog("a\n\nb\n");
    f.turn();
    showFrame(page);
    EXPECT_EQ(labelText(&page, panelId::activityLogLineCount), "2 lines");
    EXPECT_EQ(view->text(), "a\n\nb\n");

    QTest::mouseClick(viewTest::find<QPushButton>(&page, panelId::activityLogCopy), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\n\nb\n");

    const int heightBefore = view->parentWidget()->height();
    EXPECT_EQ(heightBefore, LoggingPanelView::logViewHeight);
    std::string big;
    // Each line is 35 bytes, so the loop stops after 686 lines at 24,010 bytes, far more text than
    // the fixed-height view can show at once.
    while (big.size() < 24000) {
        big += "Read drive 0 sector 12345 status 0\n";
    }
    f.host().setLog(big);
    f.turn();
    showFrame(page);
    // Pending layout and scroll work has to finish before the height and the scroll position are
    // read.
    viewTest::settle();
    EXPECT_EQ(view->parentWidget()->height(), heightBefore);
    // The view follows the end of the log when new text arrives, so the newest line is in sight.
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());

    // Clear acts on the host's log; the view and the line count become empty only after the turn
    // and the flush bring that change back.
    QTest::mouseClick(viewTest::find<QPushButton>(&page, panelId::activityLogClear), Qt::LeftButton);
    f.turn();
    showFrame(page);
    EXPECT_EQ(f.host().log(), "");
    EXPECT_EQ(view->text(), "");
    EXPECT_EQ(labelText(&page, panelId::activityLogLineCount), "0 lines");
    // The clipboard still holds the text of the first copy, so this shows that copying an empty
    // log replaces it.
    QTest::mouseClick(viewTest::find<QPushButton>(&page, panelId::activityLogCopy), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// The log view is fed appends and trims only; across many turns past the cap it must keep showing
// exactly the host's log.
TEST(DiagnosticsPage, StreamedLogMatchesTheHostAcrossTrims) {
    PanelFixture f;
    DiagnosticsPage page(f.context());
    viewTest::present(&page, QSize(900, 900));
    auto* view = viewTest::find<StreamTextView>(&page, panelId::activityLogText);
    ASSERT_NE(view, nullptr);
    for (int turn = 0; turn < 60; ++turn) {
        for (int line = 0; line < 40; ++line) {
            // The last letter takes two bytes in the host's UTF-8 log but one character in the
            // view's QString. A trim measured in bytes and applied as characters would therefore
            // remove the wrong amount and break the comparison below.
            f.host().appendLogLine("turn " + std::to_string(turn) + " line " + std::to_string(line) +
                                   " caf\xc3\xa9");
        }
        f.turn();
    }
    // The busy log may have held its edits for the frame: they come when it ends, nothing skipped.
    auto* log = page.findChild<LoggingPanelView*>();
    ASSERT_NE(log, nullptr);
    log->edits().flush();
    // The whole text is compared, so a lost, repeated or badly trimmed line anywhere in it fails
    // the test.
    EXPECT_EQ(view->text(), QString::fromStdString(f.host().log()));
    // The marker proves that the log did pass its cap; without it the equality above could hold
    // with no trim having taken place.
    EXPECT_TRUE(view->text().startsWith(HostObserver::trimMarker()));
    EXPECT_EQ(labelText(&page, panelId::activityLogLineCount),
              statisticsPresenter::lineCountText(statisticsPresenter::logLineCount(view->text())));
    viewTest::screenshot(&page, "diagnostics-busy-log");
}

TEST(DiagnosticsPage, DetailedOpcodesSwitchSetsTheDocumentAndBothHosts) {
    PanelFixture f;
    DiagnosticsPage page(f.context());
    viewTest::present(&page, QSize(900, 900));
    auto* toggle = viewTest::find<QCheckBox>(&page, panelId::detailedOpcodes);
    ASSERT_NE(toggle, nullptr);
    // The click travels from the check box to the document and on to the serial and TCP hosts, and
    // all three are checked without a turn in between.
    toggle->click();
    EXPECT_TRUE(f.document->detailedOpcodeLogging());
    EXPECT_TRUE(f.document->serialDriver().host().detailedOpcodeLogging());
    EXPECT_TRUE(f.document->tcpDriver().host().detailedOpcodeLogging());
    // The other direction: the document is changed directly and the check box has to follow.
    f.document->setDetailedOpcodeLogging(false);
    QCoreApplication::processEvents(); // the session announces the change on the next turn
    EXPECT_FALSE(toggle->isChecked());
}

TEST(VirtualChannels, TilesFollowTheHostsChannelList) {
    PanelFixture f;
    VirtualChannelsView card(f.observer());
    viewTest::present(&card, QSize(700, 600));
    ASSERT_EQ(f.host().virtualSerial().virtualSerialChannels().size(), 8u);
    // Channel 1 is bridged with 5 bytes waiting, 1 byte waits on closed channel 2, and the guest
    // opens channel 3 and reads from it.
    VirtualSerialChannels& channels = f.host().virtualSerial();
    // The three channels are put into different states on the host first. Channel 3 must be
    // opened, given its byte and then read in this order, so that the read takes the "y" and
    // leaves 0 bytes waiting.
    ASSERT_TRUE(channels.connectVirtualSerialTCP(1, "example.org", 23));
    channels.enqueueVirtualSerialResponse("12345", 1);
    channels.enqueueVirtualSerialResponse("x", 2);
    f.host().send(Bytes{0x45, 0x03});
    channels.enqueueVirtualSerialResponse("y", 3);
    f.host().send(Bytes{0x63, 0x03, 0x01});
    // The host's own records are asserted before the turn, so a failure here points to the host
    // and one further down to the card. Channel n is at index n - 1.
    const auto& rows = channels.virtualSerialChannels();
    ASSERT_EQ(rows[0], (TessarineVirtualChannelStatus{1, 1, true, false, false, 5, true}));
    ASSERT_EQ(rows[1], (TessarineVirtualChannelStatus{2, 2, false, false, false, 1, false}));
    ASSERT_EQ(rows[2], (TessarineVirtualChannelStatus{3, 3, true, false, true, 0, false}));
    f.turn();

    // The bridge outranks the waiting data: channel 1 has 5 bytes queued yet shows "TCP", while
    // the closed channel 2 shows its 1 byte as a count.
    EXPECT_EQ(labelText(&card, panelId::channel(1, "status")), "TCP");
    EXPECT_EQ(viewTest::find<SymbolImage>(&card, panelId::channel(1, "symbol"))->symbol(), "network");
    EXPECT_EQ(labelText(&card, panelId::channel(2, "status")), "1 B");
    EXPECT_EQ(viewTest::find<SymbolImage>(&card, panelId::channel(2, "symbol"))->shownColour(),
              TessarinePalette::secondary());
    EXPECT_EQ(labelText(&card, panelId::channel(3, "status")), "Open");
    EXPECT_EQ(viewTest::find<SymbolImage>(&card, panelId::channel(3, "symbol"))->shownColour(),
              TessarinePalette::blue());
    EXPECT_EQ(labelText(&card, panelId::channel(4, "status")), "Idle");

    // The guest's read lights the "out" lamp of channel 3; the guest has written nothing to it, so
    // "in" stays idle.
    auto* open = viewTest::find<TrafficLED>(&card, panelId::channel(3, "open"));
    auto* in = viewTest::find<TrafficLED>(&card, panelId::channel(3, "in"));
    auto* out = viewTest::find<TrafficLED>(&card, panelId::channel(3, "out"));
    EXPECT_TRUE(open->isOn());
    EXPECT_FALSE(in->isOn());
    EXPECT_EQ(out->accessibleName(), "Out");
    EXPECT_EQ(out->accessibleDescription(), "Active");
    EXPECT_EQ(in->accessibleDescription(), "Idle");
    EXPECT_EQ(out->label()->shownColour(), TessarinePalette::blue());
}

// Colours a view set itself (tile tints, channel symbols and lamps) follow a switch of appearance.
TEST(DiagnosticsPage, TintsFollowAnAppearanceSwitch) {
    PanelFixture f;
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(lightPalette());
    DiagnosticsPage page(f.context());
    viewTest::present(&page, QSize(900, 900));
    const QColor lightSecondary = TessarinePalette::secondary();
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    // If both appearances had the same secondary colour, the checks below would pass even for
    // views that kept their old tint.
    ASSERT_NE(TessarinePalette::secondary(), lightSecondary);
    auto* drive = viewTest::find<MetricTile>(&page, panelId::statTile(QStringLiteral("Last Drive")));
    EXPECT_EQ(drive->tint(), TessarinePalette::secondary());
    EXPECT_EQ(drive->icon()->shownColour(), TessarinePalette::secondary());
    EXPECT_EQ(viewTest::find<SymbolImage>(&page, panelId::channel(2, "symbol"))->shownColour(),
              TessarinePalette::secondary());
    QApplication::setPalette(previous);
}
