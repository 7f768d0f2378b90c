// The host's MIDI channel. The MIDI code fills these in.
#include "TessarineHost.h"

void TessarineHost::refreshMIDIStatus() {}

void TessarineHost::resetMIDIStreamState() {
    midiStreamMode.set(MIDIStreamMode::undetermined);
    midiBufferedData.set({});
}

// Stops a running Standard MIDI File playback (resetting the output) and forgets it.
void TessarineHost::discardStandardMIDIPlayback() {}

// Buffers what the guest wrote on channel 14.
void TessarineHost::handleMIDIData(ByteView /*data*/) {}

// Plays the buffered stream of channel 14 and resets the stream.
void TessarineHost::finishMIDIStream() {}

std::pair<std::int64_t, std::int64_t> TessarineHost::standardMIDIPlaybackTrackCounts() const {
    return {0, 0};
}
