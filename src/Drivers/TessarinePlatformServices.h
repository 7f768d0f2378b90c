#pragma once

// Connects the engine to the desktop: the saved user defaults, the user's documents folder for
// the default printer output folder, the system print command and the MIDI backends (FluidSynth,
// ALSA sequencer) and the TCP network of the channel bridges. The application and the host
// harness call install() once on the main thread, after creating the application object and
// before creating any host.
namespace TessarinePlatformServices {
void install();
}
