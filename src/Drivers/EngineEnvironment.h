#pragma once

#include "Drivers/QtScheduler.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/MIDI/TessarineMIDIBackendFactory.h"
#include "common/Clock.h"
#include "common/Console.h"

// The real ports of the engine for the application and the host harness: the Qt scheduler of
// the main thread, the system clock and standard output. Create it on the main thread, keep it
// for as long as any host made from it lives. Each host gets the default MIDI backend, which is
// the real one once TessarinePlatformServices::install() has run.
class EngineEnvironment {
  public:
    TessarineHostEnvironment hostEnvironment() {
        return {scheduler, clock, console, [] { return TessarineMIDIBackendFactory::makeDefault(); }, {}};
    }

    QtScheduler scheduler;
    common::SystemClock clock;
    common::StandardOutputConsole console;
};
