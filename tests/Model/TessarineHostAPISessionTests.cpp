// "ts client", "ts instance", "ts log", "ts net" and "ts midi".
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "Model/Commands/TessarineAPIAsciiText.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

// Success head put before the expected bodies below.
const std::string ok = "OK command successful\n\r";

// A MIDI backend whose outputs and failures the test sets.
class ScriptedMIDIBackend : public TessarineMIDIBackend {
  public:
    // Filled in by a test to make MIDI available; while it is empty, selecting an output fails as
    // unavailable.
    std::vector<TessarineMIDIDevice> devices;
    // Holds a device's own index, not its place in the list: the device with index 12 may be the
    // third entry.
    std::optional<std::int64_t> selected;
    // Returned by reset; an empty optional means success, as in the other results of this backend.
    std::optional<TessarineMIDIError> resetError;
    // Counts calls to reset, including those that report an error.
    int resets = 0;

    std::string backendName() const override { return "Scripted"; }
    bool isAvailable() const override { return !devices.empty(); }
    // The name is looked up in the current list, so a selection whose device is no longer listed
    // has no name.
    std::optional<std::string> selectedOutputName() const override {
        for (const auto& d : devices) {
            if (selected && d.index == *selected) {
                return d.name;
            }
        }
        return std::nullopt;
    }
    std::vector<TessarineMIDIDevice> outputDevices() const override {
        // The selected flag is worked out on a copy, so the flags that tests put into devices
        // don't matter.
        auto list = devices;
        for (auto& d : list) {
            d.isSelected = selected && d.index == *selected;
        }
        return list;
    }
    TessarineMIDIResult selectOutput(std::int64_t index) override {
        // Tested before the search, so that an empty list is reported as MIDI being unavailable
        // and not as a wrong device number.
        if (devices.empty()) {
            return TessarineMIDIError::unavailable(TessarineMIDIError::notAvailableMessage);
        }
        for (const auto& d : devices) {
            if (d.index == index) {
                selected = index;
                return std::nullopt;
            }
        }
        // The earlier selection is left in place when the index is unknown.
        return TessarineMIDIError::invalidDestination(index);
    }
    TessarineMIDIResult send(ByteView) override { return std::nullopt; }
    TessarineMIDIResult reset() override {
        ++resets;
        return resetError;
    }
    std::vector<std::string> statusLines() const override { return {"Backend: Scripted", "Available: yes"}; }
};

// Runs command lines on a host that uses the scripted backend. The test keeps its own pointer to
// the backend, so it can change devices or errors after the host has been given it.
class TessarineHostAPISession : public ::testing::Test {
  protected:
    HostFixture fixture;
    TessarineHost& host = *fixture.host;
    std::shared_ptr<ScriptedMIDIBackend> midi = std::make_shared<ScriptedMIDIBackend>();

    void SetUp() override { host.setMIDIBackend(midi); }
    std::string run(const std::string& line) { return host.textCommands().processTessarineAPICommand(line); }
};

TEST_F(TessarineHostAPISession, ClientRestartSetsTheRequest) {
    EXPECT_EQ(run("ts client restart"), ok + "Restart pending\r\n");
    EXPECT_TRUE(host.virtualSerial().clientRestartRequested());
    // Two letters are the shortest form, since c would match config as well. Words after the
    // command are ignored.
    EXPECT_EQ(run("ts cl r extra words"), ok + "Restart pending\r\n");
    EXPECT_EQ(run("ts client"), ok + "Possible commands:\r\n\r\nrestart\r\n");
}

TEST_F(TessarineHostAPISession, InstanceShowCountsDrivesAndOpenPorts) {
    host.send(Bytes{0x45, 0x01}); // the guest opens channels 1 and 3
    host.send(Bytes{0x45, 0x03});
    const std::string reply = run("ts instance show");
    EXPECT_EQ(reply, ok + "Tessarine protocol handler instances:\r\n\n#0  (Ready)     Proto: Tessarine  "
                          "Type: tavro      Drives: 0 Ports: 2\r\n");
}

TEST_F(TessarineHostAPISession, InstanceLifecycleRefusals) {
    // The checks run in a fixed order: number of arguments, then numeric form, then the instance
    // number, and last the refusal itself. So 1 gets 218, while 0, also when typed as -0, reaches
    // 204.
    const std::pair<const char*, const char*> cases[] = {
        {"ts instance start",
         "FAIL 010 Syntax error: ts instance start requires an instance # as an argument\r"},
        {"ts instance start 0 1",
         "FAIL 010 Syntax error: ts instance start requires an instance # as an argument\r"},
        {"ts instance stop x", "FAIL 010 ts instance stop requires a numeric instance # as an argument\r"},
        {"ts instance restart 1", "FAIL 218 Invalid instance number.\r"},
        {"ts instance restart -0",
         "FAIL 204 Instance restart is not supported by the single-instance Tavro server.\r"},
        {"ts instance st 0", "FAIL 010 Ambiguous command, 'st' matches start or stop\r"},
        {"ts instance sta 0",
         "FAIL 204 Instance start is not supported by the single-instance Tavro server.\r"},
        {"ts instance STOP 0",
         "FAIL 204 Instance stop is not supported by the single-instance Tavro server.\r"},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(run(line), reply) << line;
    }
}

TEST_F(TessarineHostAPISession, LogShowCountsPiecesIncludingTheTrailingEmptyOne) {
    // Splitting at LF gives three pieces, "A", "B" and an empty one, and the heading counts all
    // three.
    host.setLog("A\nB\n");
    const std::string head = ok + "\r\nTessarine Server Log (3 events in buffer):\r\n\n";
    EXPECT_EQ(run("ts log show"), head + "A\r\nB\r\n");
    // The limit counts the empty last piece too: the last two pieces are "B" and "", which print
    // as one line. With a limit of 1 just the empty piece is left, and nothing follows the
    // heading.
    EXPECT_EQ(run("ts log show 2"), head + "B\r\n");
    EXPECT_EQ(run("ts log show 1"), head);
    EXPECT_EQ(run("ts log show 0"), head);
    // A limit too large for 32 bits is accepted and simply shows the whole log.
    EXPECT_EQ(run("ts log show +99999999999"), head + "A\r\nB\r\n");
    for (const char* line : {"ts log show -1", "ts log show 5 6", "ts log show x"}) {
        EXPECT_EQ(run(line), "FAIL 010 Syntax error: non numeric # of log lines\r") << line;
    }
}

TEST_F(TessarineHostAPISession, LogShowOfAnEmptyLogAndOfATextWithoutFinalLineFeed) {
    host.setLog("");
    // An empty text still splits into one empty piece, hence a count of 1 with no line below.
    EXPECT_EQ(run("ts log show"), ok + "\r\nTessarine Server Log (1 events in buffer):\r\n\n");
    host.setLog("one\ntwo");
    EXPECT_EQ(run("ts log show"), ok + "\r\nTessarine Server Log (2 events in buffer):\r\n\none\r\ntwo\r\n");
}

TEST_F(TessarineHostAPISession, NetShowWithoutBridges) {
    EXPECT_EQ(run("ts net show"),
              ok + "\r\nTessarine Network Connections:\r\n\nNo active network connections.\r\n\r\n");
}

TEST_F(TessarineHostAPISession, MIDIOutputListsSelectsAndRefuses) {
    // Listing without devices is a success with a notice, whereas selecting one fails and is
    // remembered as the last MIDI error.
    EXPECT_EQ(run("ts midi output"),
              ok + "\r\nTessarine MIDI output devices:\r\n\nNo MIDI output devices available.\r\n\r\n");
    EXPECT_EQ(run("ts midi output 1"), "FAIL 204 MIDI is not available on this platform.\r");
    EXPECT_EQ(host.lastMIDIErrorMessage(), "MIDI is not available on this platform.");

    midi->devices = {{0, "Built-in Synth", false}, {1, "USB MIDI", false}, {12, "Other", false}};
    EXPECT_EQ(run("ts midi output 1"), ok + "MIDI output set to USB MIDI.\r\n");
    // A successful selection clears the error left by the attempt before it.
    EXPECT_EQ(host.lastMIDIErrorMessage(), std::nullopt);
    // A star or blank comes first, then the index aligned to the right in three places, so 12
    // lines up with 0 and 1.
    EXPECT_EQ(run("ts midi output"), ok + "\r\nTessarine MIDI output devices:\r\n\n"
                                          "   0  Built-in Synth\r\n*  1  USB MIDI\r\n  12  Other\r\n\r\n");
    EXPECT_EQ(run("ts midi output 9"), "FAIL 204 MIDI output device #9 is not available.\r");
    EXPECT_EQ(host.lastMIDIErrorMessage(), "MIDI output device #9 is not available.");
    // -3 is a valid number, so it reaches the backend and fails there with 204. Text that is not a
    // number stops earlier with 010.
    EXPECT_EQ(run("ts midi output -3"), "FAIL 204 MIDI output device #-3 is not available.\r");
    for (const char* line : {"ts midi output one", "ts midi output 1 2"}) {
        EXPECT_EQ(run(line), "FAIL 010 Syntax error: ts midi output requires a numeric device #\r") << line;
    }
}

TEST_F(TessarineHostAPISession, MIDIOutputWithoutANameNamesTheDevice) {
    midi->devices = {{4, "Four", false}};
    // A backend that selects but names nothing.
    class Nameless : public ScriptedMIDIBackend {
        std::optional<std::string> selectedOutputName() const override { return std::nullopt; }
    };
    auto nameless = std::make_shared<Nameless>();
    // Device 4 has to be in the new backend's list as well, or the selection would fail before the
    // name is asked for.
    nameless->devices = midi->devices;
    host.setMIDIBackend(nameless);
    EXPECT_EQ(run("ts midi output 4"), ok + "MIDI output set to device #4.\r\n");
}

TEST_F(TessarineHostAPISession, MIDIStatusAndSynth) {
    const std::string status =
        ok + "\r\nTessarine MIDI status:\r\n\nBackend: Scripted\r\nAvailable: yes\r\n\r\n";
    EXPECT_EQ(run("ts midi status"), status);
    EXPECT_EQ(run("ts midi synth status"), status);
    EXPECT_EQ(run("ts midi synth"), ok + "Possible commands:\r\n\r\nreset   status\r\n");
    // A single s fits two commands of this level, so status needs at least st.
    EXPECT_EQ(run("ts midi s"), "FAIL 010 Ambiguous command, 's' matches status or synth\r");

    EXPECT_EQ(run("ts midi synth reset"), ok + "MIDI synthesizer reset sent.\r\n");
    EXPECT_EQ(host.midiState(), "Stopped");
    EXPECT_EQ(midi->resets, 1);

    // The host holds this same backend object, so the error takes effect on the next reset without
    // setting the backend again.
    midi->resetError = TessarineMIDIError::sendFailed(-5);
    EXPECT_EQ(run("ts midi synth reset"), "FAIL 204 MIDI send failed with ALSA status -5.\r");
    // A failed reset changes the state as well as the reply; it doesn't stay at Stopped.
    EXPECT_EQ(host.midiState(), "Error");
    EXPECT_EQ(host.lastMIDIErrorMessage(), "MIDI send failed with ALSA status -5.");
}

TEST(TessarineAPIAsciiText, ReplacesEachNonASCIICharacterByOneQuestionMark) {
    EXPECT_EQ(TessarineAPI::asciiForm("plain text."), "plain text.");
    // A complete UTF-8 sequence counts as one character whatever its length: two bytes for the
    // accented letter and three for the currency sign give one mark apiece.
    EXPECT_EQ(TessarineAPI::asciiForm("caf\xC3\xA9 \xE2\x82\xAC!"), "caf? ?!");
    EXPECT_EQ(TessarineAPI::asciiForm("a\xE9z"), "a?z");                // a stray Latin-1 byte
    EXPECT_EQ(TessarineAPI::asciiForm("line\r\nbreak"), "line??break"); // no control bytes
    EXPECT_EQ(TessarineAPI::asciiForm("\xF0\x9F\x98\x80"), "?");
    // With its third byte gone this is no character, so the two bytes are replaced one by one.
    EXPECT_EQ(TessarineAPI::asciiForm("\xE2\x82"), "??"); // cut-off sequence
}

} // namespace
