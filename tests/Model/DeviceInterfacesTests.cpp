/*
 * Pins the exact texts and starting values that the MIDI and printer classes report while no
 * device is in use. Error texts, the backend that stands in where MIDI is missing, and the status
 * records of a newly built host are each checked on their own, so a changed word or default fails
 * here.
 */
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/MIDI/NullTessarineMIDIBackend.h"
#include "Model/MIDI/TessarineMIDIStatus.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "Model/Printer/TessarinePrinterStatus.h"

// The number given to a case is put into its text as is, sign included (3 gives "#3", -50 gives
// "-50"), while unavailable passes its own text through unchanged.
TEST(TessarineMIDIError, MessagesOfEachCase) {
    EXPECT_EQ(TessarineMIDIError::invalidDestination(3).errorDescription(),
              "MIDI output device #3 is not available.");
    EXPECT_EQ(TessarineMIDIError::unavailable("No MIDI output device is selected.").errorDescription(),
              "No MIDI output device is selected.");
    EXPECT_EQ(TessarineMIDIError::sendFailed(-50).errorDescription(),
              "MIDI send failed with ALSA status -50.");
}

TEST(NullTessarineMIDIBackend, IsUnavailableAndEveryPlayingOperationFails) {
    NullTessarineMIDIBackend backend;
    EXPECT_EQ(backend.backendName(), "Unavailable");
    EXPECT_FALSE(backend.isAvailable());
    EXPECT_FALSE(backend.selectedOutputName().has_value());
    EXPECT_TRUE(backend.outputDevices().empty());
    const std::string message = "MIDI is not available on this platform.";
    // The returned optional holds the error, so a value means failure; ASSERT stops the test
    // before an empty one is dereferenced.
    auto select = backend.selectOutput(0);
    ASSERT_TRUE(select.has_value());
    EXPECT_EQ(select->errorDescription(), message);
    // Sending no bytes at all is refused too.
    Bytes empty;
    ASSERT_TRUE(backend.send(empty).has_value());
    auto reset = backend.reset();
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->errorDescription(), message);
    EXPECT_EQ(backend.statusLines(),
              (std::vector<std::string>{"Backend: Unavailable", "Available: no", "Selected output: none"}));
}

// What a new host shows of its MIDI and printer before the guest uses them.
TEST(DeviceStatusRecords, DefaultsOfANewHost) {
    HostFixture f;
    const TessarineMIDIStatus& midi = f.host->midiMonitorStatus();
    EXPECT_EQ(midi.state, "Idle");
    EXPECT_EQ(midi.backendName, "Unavailable");
    EXPECT_EQ(midi.selectedOutputName, "None");
    EXPECT_FALSE(midi.isAvailable);
    const TessarinePrinterStatus& printer = f.host->printerStatus();
    EXPECT_EQ(printer.state, "Idle");
    EXPECT_EQ(printer.backendName, "Raw Memory Printer");
    EXPECT_EQ(TessarinePrinterOutputSettings::formatFromRawValue("raw"),
              TessarinePrinterOutputSettings::Format::raw);
    // Raw values match by exact case: "RAW" is not recognised as raw and gives text.
    EXPECT_EQ(TessarinePrinterOutputSettings::formatFromRawValue("RAW"),
              TessarinePrinterOutputSettings::Format::text);
}
