// The host's MIDI channel. The MIDI code fills these in.
#include "TessarineHost.h"

void TessarineHost::refreshMIDIStatus() {}

void TessarineHost::resetMIDIStreamState() {
    midiStreamMode.set(MIDIStreamMode::undetermined);
    midiBufferedData.set({});
}

// Stops a running Standard MIDI File playback (resetting the output) and forgets it.
void TessarineHost::discardStandardMIDIPlayback() {}
