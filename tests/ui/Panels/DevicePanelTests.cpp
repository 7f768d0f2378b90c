#include <gtest/gtest.h>

#include <QApplication>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "PanelTestSupport.h"
#include "RecordingMIDIBackend.h"
#include "StandardMIDIFileBuilder.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DashboardMetricBadge.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/StatusPill.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/DeviceCardParts.h"
#include "ui/Panels/DevicePresenters.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/PrinterView.h"

namespace {

// A missing badge gives an empty string, so a wrong identifier shows up as a failed comparison and
// not as a null dereference.
QString badgeValue(QWidget* root, const QString& card, const char* title) {
    auto* badge =
        viewTest::find<DashboardMetricBadge>(root, panelId::badge(card, QString::fromLatin1(title)));
    return badge ? badge->value() : QString();
}

// A system printer that answers each job at once with the next of its outcomes.
class ScriptedPrintSubmitter : public TessarinePrintSubmitter {
  public:
    // Needs one scripted outcome per job, since front on an empty vector is undefined. The outcome
    // is removed before the completion runs, so a job submitted from inside the completion would
    // get the next one.
    void submit(Bytes, std::string, TessarinePrinterOutputSettings::Format, Completion completion) override {
        Result outcome = outcomes.front();
        outcomes.erase(outcomes.begin());
        completion(std::move(outcome));
    }
    // Consumed from the front, in the order the jobs arrive; an empty list afterwards shows that
    // each scripted job was submitted.
    std::vector<Result> outcomes;
};

// A MIDI output that presents itself as a synthesizer.
class SynthMIDIBackend : public RecordingMIDIBackend {
  public:
    std::string backendName() const override { return "FluidSynth"; }
    std::optional<std::string> selectedOutputName() const override { return "Built-in Synth"; }
    // These lines give the MIDI card something to list, and the progress test checks that the list
    // is then visible.
    std::vector<std::string> statusLines() const override {
        return {"Synth: FluidSynth 2.3", "Sound font: default"};
    }
};

// A text event (delta time 0) of exactly `size` bytes (5 to 131, or 133 to 16,000).
Bytes textEvent(std::size_t size) {
    Bytes event{0x00, 0xFF, 0x01};
    // The event has 3 bytes before its length field, and the length takes one byte up to 127 and
    // two from 128. That is why a size of 132 cannot be built: a text of 127 makes 131 bytes and
    // one of 128 makes 133.
    const std::size_t length = size <= 131 ? size - 4 : size - 5;
    if (length >= 128) {
        // The high seven bits go first with the continuation bit set. For size 337 the text is 332
        // bytes: 332 >> 7 is 2, giving 0x82, and the remainder 76 gives 0x4C.
        event.push_back(static_cast<std::uint8_t>(0x80 | (length >> 7)));
    }
    event.push_back(static_cast<std::uint8_t>(length & 0x7F));
    // The header is already in place, so growing to the full size appends exactly the text.
    event.resize(size, 'x');
    return event;
}

// What the guest does to play a stream: opens the MIDI channel, writes the stream in blocks and
// closes the channel.
void sendOnMIDIChannel(TessarineHost& host, const Bytes& stream) {
    constexpr std::uint8_t midiChannel = 14;
    host.send(Bytes{TessarineHost::OPSERINIT, midiChannel});
    // A stream of 2,800 bytes goes out as ten blocks of 256 and one of 240. The count has to fit
    // in one byte, which is why a full block is sent as 0.
    for (std::size_t at = 0; at < stream.size(); at += 256) {
        const std::size_t count = std::min<std::size_t>(256, stream.size() - at);
        Bytes frame{TessarineHost::OPSERWRITEM, midiChannel, static_cast<std::uint8_t>(count)}; // 0: 256
        frame.insert(frame.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                     stream.begin() + static_cast<std::ptrdiff_t>(at + count));
        host.send(frame);
    }
    host.send(Bytes{TessarineHost::OPSERTERM, midiChannel});
}

void printBytes(TessarineHost& host, const char* text) {
    const std::string bytes(text);
    // The view points into the local string, which lives until this call returns. The text ends at
    // its first zero byte, so such a byte cannot be sent this way.
    host.writePrinterData(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace

TEST(PrinterView, ReceivingThenClearedThenDelivered) {
    auto printer = std::make_shared<ScriptedPrintSubmitter>();
    TessarinePrinterOutputSettings sendToQueue;
    sendToQueue.sendToPrinter = true;
    sendToQueue.printerName = "Office_Laser";
    PanelFixture f(
        {}, [sendToQueue] { return sendToQueue; }, printer);
    int settingsOpened = 0;
    FakeViewContext prompts;
    // The last argument is the home folder the card shortens to a tilde; passing it in keeps the
    // result independent of the machine running the test.
    PrinterView card(
        f.context(prompts), [&] { ++settingsOpened; }, QStringLiteral("/home/ann"));
    viewTest::present(&card, QSize(760, 520));
    auto* pill = viewTest::find<StatusPill>(&card, panelId::printerState);

    printBytes(f.host(), "10 PRINT \"HELLO\"\r\n20 GOTO 10\r\n");
    f.turn();
    EXPECT_EQ(pill->text(), "Receiving");
    EXPECT_EQ(pill->colour(), TessarinePalette::accent());
    // 18 bytes for the first line and 12 for the second, each counted with its carriage return and
    // line feed.
    EXPECT_EQ(badgeValue(&card, panelId::printer, "Pending"), "30");
    // isHidden reports the widget's own state and not that of its parents, so it tells which of
    // preview and empty state the card has chosen.
    EXPECT_FALSE(viewTest::find<QWidget>(&card, panelId::printerPreview)->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(&card, panelId::printerEmpty)->isHidden());
    viewTest::screenshot(&card, "printer-receiving");

    QTest::mouseClick(viewTest::find<QPushButton>(&card, panelId::printerClear), Qt::LeftButton);
    f.turn();
    // Clear resets the totals as well as the pending text, and the card returns to its empty
    // state.
    EXPECT_EQ(badgeValue(&card, panelId::printer, "Bytes"), "0");
    EXPECT_EQ(badgeValue(&card, panelId::printer, "Pending"), "0");
    EXPECT_EQ(badgeValue(&card, panelId::printer, "Flushes"), "0");
    EXPECT_EQ(badgeValue(&card, panelId::printer, "Last Flush"), "Never");
    EXPECT_FALSE(viewTest::find<QWidget>(&card, panelId::printerEmpty)->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(&card, panelId::printerDestination)->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(&card, panelId::printerShowLastJob)->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(&card, panelId::printerError)->isHidden());

    // A job saved under the home folder and printed on a queue with underscores, then a job the
    // queue refused.
    f.host().setPrinterOutputPath(std::string("/home/ann/Documents/Tessarine Printouts/job.txt"));
    // The first job succeeds and the second fails, so the card has to show a past success and a
    // present error side by side.
    printer->outcomes = {TessarinePrintSubmitter::Result::success(""),
                         TessarinePrintSubmitter::Result::failure("lp failed")};
    f.host().deliverPrintJob(Bytes{'A', '\n'});
    f.host().deliverPrintJob(Bytes{'B', '\n'});
    // Both jobs must have reached the submitter by now; otherwise the texts below would describe
    // fewer deliveries than intended.
    ASSERT_TRUE(printer->outcomes.empty());
    f.turn();
    // The failed second job does not erase the last successful printing. Underscores in the queue
    // name become spaces in this line, while the error box below keeps the name as configured.
    EXPECT_EQ(viewTest::find<QLabel>(&card, panelId::printerDestination)->text(),
              QString::fromUtf8(
                  "Last saved: ~/Documents/Tessarine Printouts/job.txt  \u2022  Last printed on Office "
                  "Laser"));
    EXPECT_FALSE(viewTest::find<QWidget>(&card, panelId::printerShowLastJob)->isHidden());
    EXPECT_EQ(viewTest::find<ErrorBox>(&card, panelId::printerError)->text(),
              "Could not print to Office_Laser: lp failed");

    QTest::mouseClick(viewTest::find<QPushButton>(&card, panelId::printerShowLastJob), Qt::LeftButton);
    ASSERT_EQ(prompts->openedUrls.size(), 1);
    // The button opens the folder that holds the job, not the file itself.
    EXPECT_EQ(prompts->openedUrls[0].toLocalFile(), "/home/ann/Documents/Tessarine Printouts");
    QTest::mouseClick(viewTest::find<QPushButton>(&card, panelId::printerOutputSettings), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);
    viewTest::screenshot(&card, "printer-delivered");
}

TEST(MIDIView, FreshThenFailingResetShowsTheError) {
    auto backend = std::make_shared<RecordingMIDIBackend>();
    PanelFixture f([backend] { return backend; });
    // Fills in the MIDI status before the card exists, so the card's first display already has the
    // output's name.
    f.host().refreshMIDIStatus();
    MIDIView card(f.context());
    viewTest::present(&card, QSize(760, 420));
    f.turn();
    auto* pill = viewTest::find<StatusPill>(&card, panelId::midiState);
    EXPECT_EQ(pill->text(), "Idle");
    EXPECT_EQ(pill->colour(), idleStateColour());
    EXPECT_EQ(badgeValue(&card, panelId::midi, "Output"), "Recorder Output");
    EXPECT_EQ(badgeValue(&card, panelId::midi, "File Bytes"), "0");
    EXPECT_EQ(badgeValue(&card, panelId::midi, "Tracks"), "0");
    EXPECT_TRUE(viewTest::find<QWidget>(&card, panelId::midiError)->isHidden());

    auto* stop = viewTest::find<QPushButton>(&card, panelId::midiStop);
    // The first stop succeeds and turns Idle into Stopped; the same button is used again below
    // once resets are made to fail.
    QTest::mouseClick(stop, Qt::LeftButton);
    f.turn();
    EXPECT_EQ(pill->text(), "Stopped");
    EXPECT_EQ(pill->colour(), TessarinePalette::amber());

    // From here a reset reports this error, and its message must reach the error box unchanged.
    backend->failResets(TessarineMIDIError::unavailable("The MIDI output went away."));
    QTest::mouseClick(stop, Qt::LeftButton);
    f.turn();
    EXPECT_EQ(pill->text(), "Error");
    EXPECT_EQ(pill->colour(), TessarinePalette::red());
    EXPECT_EQ(viewTest::find<ErrorBox>(&card, panelId::midiError)->text(), "The MIDI output went away.");
    EXPECT_FALSE(viewTest::find<QWidget>(&card, panelId::midiError)->isHidden());
    viewTest::screenshot(&card, "midi-error");
}

TEST(MIDIView, FileProgressFromTheStatus) {
    auto synth = std::make_shared<SynthMIDIBackend>();
    PanelFixture f([synth] { return synth; });
    MIDIView card(f.context());
    viewTest::present(&card, QSize(760, 420));

    // A file of 812 notes (2,800 bytes) played to its end...
    Bytes notes{0x00, 0x90, 0x3C, 0x40};
    // The first note takes 4 bytes and each of the other 811 takes 3, because the status byte is
    // not repeated: 2,437 in all. Adding 337 for the text, 4 for the end of track, 8 for the track
    // header and 14 for the file header gives 2,800.
    for (int i = 1; i < 812; ++i) {
        notes.insert(notes.end(), {0x00, 0x3C, 0x40}); // running status
    }
    const Bytes played =
        smf::file(0, 1, 96, {smf::track(smf::join({notes, textEvent(337), smf::endOfTrack}))});
    ASSERT_EQ(played.size(), 2800u);
    sendOnMIDIChannel(f.host(), played);
    // Playback runs on its own thread, so all 812 notes must have arrived before the next file is
    // sent.
    ASSERT_TRUE(synth->waitForSends(812));
    (void)f.host().standardMIDIPlayback()->completedFileTrackCount(); // waits for the playback thread
    f.env.scheduler.runPosted();                                      // what it did reaches the host

    // ...then the first 1,200 bytes of a file of three tracks and 4,000 bytes, the third track cut
    // short. The playback thread has read it, but its verdict has not reached the host yet.
    const Bytes shortTrack = smf::track(smf::join({textEvent(96), smf::endOfTrack}));
    // The third track is just its four-letter tag here; its length is written next. So far there
    // are 14 + 108 + 108 + 4 = 234 bytes.
    Bytes cut = smf::file(0, 3, 96, {shortTrack, shortTrack, {'M', 'T', 'r', 'k'}});
    // The declared length makes the whole file 4,000 bytes: 4000 - 234 - 4 is 3,762, the 4 being
    // the length field itself. It must be computed before more bytes are appended.
    smf::put32(cut, 4000 - static_cast<std::uint32_t>(cut.size()) - 4);
    cut.insert(cut.end(), {0x00, 0xFF, 0x01, 0x97, 0x38}); // a text of 3,000 bytes, cut short
    // After 238 bytes of headers and whole tracks and 5 of the text event, 957 filler bytes bring
    // the stream to 1,200, well inside the text.
    cut.resize(1200, 'x');
    sendOnMIDIChannel(f.host(), cut);
    // The total is known from the track lengths although most of the third track has not arrived.
    ASSERT_EQ(f.host().standardMIDIPlayback()->expectedFileByteCount().value_or(0), 4000);
    f.host().refreshMIDIStatus();
    f.turn();
    EXPECT_EQ(badgeValue(&card, panelId::midi, "File Bytes"), "1200 / 4000");
    // The two short tracks are complete and the third is still open; the counts belong to the
    // second file, not to the one played before it.
    EXPECT_EQ(badgeValue(&card, panelId::midi, "Tracks"), "2 / 3");
    EXPECT_EQ(badgeValue(&card, panelId::midi, "Available"), "Yes");
    EXPECT_FALSE(viewTest::find<QWidget>(&card, panelId::midiStatusLines)->isHidden());
    EXPECT_EQ(viewTest::find<StatusPill>(&card, panelId::midiState)->colour(), TessarinePalette::accent());
    viewTest::screenshot(&card, "midi-playing");
}

// The Diagnostics page with live data, for people to look at.
TEST(DiagnosticsPage, ScreenshotWithLiveData) {
    PanelFixture f;
    // The guest opens channel 1 and writes to it; channel 3 is bridged and the guest reads from
    // it; 37 bytes wait on channel 6.
    VirtualSerialChannels& channels = f.host().virtualSerial();
    f.host().send(Bytes{0x45, 0x01, 0xC3, 0x01, 'x'});
    ASSERT_TRUE(channels.connectVirtualSerialTCP(3, "example.org", 23));
    channels.enqueueVirtualSerialResponse("ab", 3);
    // Asks for two bytes, exactly what was queued, so channel 3 ends with nothing waiting, as its
    // row below confirms.
    f.host().send(Bytes{0x63, 0x03, 0x02});
    channels.enqueueVirtualSerialResponse(std::string(37, '.'), 6);
    const auto& rows = channels.virtualSerialChannels();
    // Rows are in channel order, so channel n is at index n - 1. Stopping here on a mismatch keeps
    // the screenshots from showing a state other than the one described.
    ASSERT_EQ(rows[0], (TessarineVirtualChannelStatus{1, 1, true, true, false, 0, false}));
    ASSERT_EQ(rows[2], (TessarineVirtualChannelStatus{3, 3, true, false, true, 0, true}));
    ASSERT_EQ(rows[5], (TessarineVirtualChannelStatus{6, 6, false, false, false, 37, false}));
    // The counters of a session that has served sectors, set after the channel traffic above so that
    // a disk read is the last operation shown.
    auto statistics = f.host().statistics();
    // statistics is a local copy; the changes reach the host through setStatistics below.
    statistics.lastOpCode = TessarineHost::OPREADEX;
    statistics.lastLSN = 612;
    statistics.readCount = 1840;
    statistics.reReadCount = 3;
    statistics.percentReadsOK = 99;
    statistics.writeCount = 212;
    statistics.percentWritesOK = 100;
    statistics.lastGetStat = 41;
    f.host().setStatistics(statistics);
    // Twelve log lines for sectors 600 to 611, leading up to the 612 set as the last one above.
    for (int i = 0; i < 12; ++i) {
        f.host().appendLogLine("Read drive 0 LSN " + std::to_string(600 + i) + " status 0");
    }
    const QPalette previous = QApplication::palette();
    // At the usual and the largest text size, each in light and dark.
    for (const double scale : {1.0, 1.8}) {
        // A new page for each text size, scaled before it is first shown, so nothing from the
        // previous round carries over.
        DiagnosticsPage page(f.context());
        if (scale != 1.0) {
            setTextScale(&page, scale);
        }
        viewTest::present(&page, QSize(900, 1000));
        f.turn();
        const QString name = scale > 1 ? QStringLiteral("diagnostics-large") : QStringLiteral("diagnostics");
        viewTest::screenshot(&page, name);
        // Checked once per palette, so a page that draws properly in light but not in dark is
        // still caught.
        viewTest::expectDrawn(&page);
        QApplication::setPalette(darkPalette());
        viewTest::screenshot(&page, name + QStringLiteral("-dark"));
        viewTest::expectDrawn(&page);
        // Restored inside the loop, so the page at the larger size also starts in the usual
        // palette and later tests are not left in dark.
        QApplication::setPalette(previous);
    }
}
