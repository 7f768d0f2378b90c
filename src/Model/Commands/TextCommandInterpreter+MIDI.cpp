// "ts midi": list and select the MIDI outputs, show the MIDI status and reset the selected output,
// all through the host's MIDI backend.
#include <cstdio>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPIAsciiText.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"

namespace {

namespace Code = TessarineAPIFailureCode;

// "%@%3d  %@\r\n": the selection mark, the index right-aligned in three, the name.
std::string outputDeviceRow(const TessarineMIDIDevice& device) {
    // Twenty characters are enough for a 64-bit number with its sign, so the buffer cannot
    // overflow. The width of three is a minimum, so a longer index is written whole. An unselected
    // device 7 gives a blank, "  7", two blanks and the name.
    char index[32];
    std::snprintf(index, sizeof index, "%3lld", static_cast<long long>(device.index));
    return std::string(device.isSelected ? "*" : " ") + index + "  " + device.name + "\r\n";
}

} // namespace

// The lambdas hold this and the table lives on the stack, so the routes are only good for the
// length of this call. The "status" route drops the words typed after it, while "output" and
// "synth" hand theirs on.
TessarineAPIResult TextCommandInterpreter::parseMIDICommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"output", [this](TessarineAPIWords rest) { return midiOutput(rest); }},
        {"status", [this](TessarineAPIWords) { return midiStatus(); }},
        {"synth", [this](TessarineAPIWords rest) { return midiSynth(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::midi, routes);
}

// Without words this lists the devices; with one number it selects a device and confirms it by
// name.
TessarineAPIResult TextCommandInterpreter::midiOutput(TessarineAPIWords words) {
    if (words.empty()) {
        std::string text = "\r\nTessarine MIDI output devices:\r\n\n";
        const auto devices = host_->midiOutputDevices();
        if (devices.empty()) {
            text += "No MIDI output devices available.\r\n";
        }
        for (const auto& device : devices) {
            text += outputDeviceRow(device);
        }
        text += "\r\n";
        return TessarineAPIResult::success(std::move(text));
    }

    // Two or more words count as no number, so "1 2" gets the same syntax error as "abc".
    const auto index = words.size() == 1 ? TessarineAPI::parseDecimalInteger(words.front()) : std::nullopt;
    if (!index) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "Syntax error: ts midi output requires a numeric device #");
    }
    // The number goes to the host without a range check here, so refusing an unknown device is up
    // to the host, whose error text is turned to its ASCII form for the reply.
    if (const auto error = host_->selectMIDIOutput(*index)) {
        return TessarineAPIResult::failure(Code::notImplemented,
                                           TessarineAPI::asciiForm(error->errorDescription()));
    }
    // Asked only after the selection, so the reply names the device now in use. Without a name it
    // falls back to the typed number, as in "device #3".
    const auto name = host_->selectedMIDIOutputName();
    return TessarineAPIResult::success("MIDI output set to " +
                                       (name ? *name : "device #" + std::to_string(*index)) + ".\r\n");
}

TessarineAPIResult TextCommandInterpreter::midiStatus() {
    std::string text = "\r\nTessarine MIDI status:\r\n\n";
    // With no lines from the host the reply is just the heading and the closing blank line.
    for (const auto& line : host_->midiStatusLines()) {
        text += line + "\r\n";
    }
    text += "\r\n";
    return TessarineAPIResult::success(std::move(text));
}

TessarineAPIResult TextCommandInterpreter::midiSynth(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"reset",
         [this](TessarineAPIWords) {
             // An error value means failure here, so the success text is reached only when the
             // host returned none.
             if (const auto error = host_->resetMIDIOutput()) {
                 return TessarineAPIResult::failure(Code::notImplemented,
                                                    TessarineAPI::asciiForm(error->errorDescription()));
             }
             return TessarineAPIResult::success("MIDI synthesizer reset sent.\r\n");
         }},
        {"status", [this](TessarineAPIWords) { return midiStatus(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::midiSynth, routes);
}
