// "ts midi": list and select the MIDI outputs, show the MIDI status and reset the selected output,
// all through the host's MIDI backend.
#include <cstdio>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPIAsciiText.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Engine/TessarineHost.h"

namespace {

namespace Code = TessarineAPIFailureCode;

// "%@%3d  %@\r\n": the selection mark, the index right-aligned in three, the name.
std::string outputDeviceRow(const TessarineMIDIDevice& device) {
    // Index 7 takes three places, so a selected device reads "*  7  Name"; a longer index widens
    // the row instead of being cut.
    char index[32];
    std::snprintf(index, sizeof index, "%3lld", static_cast<long long>(device.index));
    return std::string(device.isSelected ? "*" : " ") + index + "  " + device.name + "\r\n";
}

} // namespace

TessarineAPIResult TessarineHost::parseMIDICommand(TessarineAPIWords words) {
    // The handlers capture this and the array lives only in this call, so the routes are for
    // immediate use by parseLevel and must not be kept.
    const TessarineAPIRoute routes[] = {
        {"output", [this](TessarineAPIWords rest) { return midiOutput(rest); }},
        {"status", [this](TessarineAPIWords) { return midiStatus(); }},
        {"synth", [this](TessarineAPIWords rest) { return midiSynth(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::midi, routes);
}

// Without words it lists the devices; with one number it selects that device.
TessarineAPIResult TessarineHost::midiOutput(TessarineAPIWords words) {
    const auto backend = midiBackend();
    if (words.empty()) {
        std::string text = "\r\nTessarine MIDI output devices:\r\n\n";
        // A missing backend counts as one without devices, so listing still succeeds and says that
        // none are available.
        const auto devices = backend ? backend->outputDevices() : std::vector<TessarineMIDIDevice>{};
        if (devices.empty()) {
            text += "No MIDI output devices available.\r\n";
        }
        for (const auto& device : devices) {
            text += outputDeviceRow(device);
        }
        text += "\r\n";
        return TessarineAPIResult::success(std::move(text));
    }

    // Exactly one word is accepted. Two words and a word that is not a number both leave index
    // empty and share the syntax failure.
    const auto index = words.size() == 1 ? TessarineAPI::parseDecimalInteger(words.front()) : std::nullopt;
    if (!index) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "Syntax error: ts midi output requires a numeric device #");
    }
    // A missing backend is turned into the same kind of error that selectOutput returns, so one
    // branch below handles both.
    const auto error =
        backend
            ? backend->selectOutput(*index)
            : TessarineMIDIResult(TessarineMIDIError::unavailable(TessarineMIDIError::notAvailableMessage));
    if (error) {
        const std::string description = error->errorDescription();
        // The full description is kept for the host, while the guest gets its ASCII form. It is
        // stored before refreshMIDIStatus so that the refresh runs with the new message in place.
        lastMIDIErrorMessage.set(description);
        refreshMIDIStatus();
        return TessarineAPIResult::failure(Code::notImplemented, TessarineAPI::asciiForm(description));
    }
    // A successful selection clears the message of an earlier failure.
    lastMIDIErrorMessage.set(std::nullopt);
    refreshMIDIStatus();
    // backend cannot be null here, because that case became an error and returned above. If the
    // backend gives no name, the reply falls back to the number, as in "device #3".
    const auto name = backend->selectedOutputName();
    return TessarineAPIResult::success("MIDI output set to " +
                                       (name ? *name : "device #" + std::to_string(*index)) + ".\r\n");
}

TessarineAPIResult TessarineHost::midiStatus() {
    std::string text = "\r\nTessarine MIDI status:\r\n\n";
    // Without a backend the reply is still a success, with the heading and no status lines.
    if (const auto backend = midiBackend()) {
        for (const auto& line : backend->statusLines()) {
            text += line + "\r\n";
        }
    }
    text += "\r\n";
    return TessarineAPIResult::success(std::move(text));
}

// One level further down the command tree: reset is handled in place, and status gives the same
// reply as "ts midi status".
TessarineAPIResult TessarineHost::midiSynth(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"reset",
         [this](TessarineAPIWords) {
             const auto backend = midiBackend();
             // A missing backend fails here just as a refused reset does.
             const auto error = backend ? backend->reset()
                                        : TessarineMIDIResult(TessarineMIDIError::unavailable(
                                              TessarineMIDIError::notAvailableMessage));
             if (error) {
                 const std::string description = error->errorDescription();
                 lastMIDIErrorMessage.set(description);
                 // Unlike a failed selection, which leaves midiState alone, a failed reset also
                 // changes the shown state. Both values are set before the refresh.
                 midiState.set("Error");
                 refreshMIDIStatus();
                 return TessarineAPIResult::failure(Code::notImplemented,
                                                    TessarineAPI::asciiForm(description));
             }
             lastMIDIErrorMessage.set(std::nullopt);
             // A reset that worked replaces an earlier "Error" state and clears its message.
             midiState.set("Stopped");
             refreshMIDIStatus();
             return TessarineAPIResult::success("MIDI synthesizer reset sent.\r\n");
         }},
        {"status", [this](TessarineAPIWords) { return midiStatus(); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::midiSynth, routes);
}
