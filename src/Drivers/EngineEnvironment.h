#pragma once

#include "Clock.h"
#include "Console.h"
#include "QtScheduler.h"
#include "TessarineHost.h"

// The real ports of the engine for the application and the host harness: the Qt scheduler of
// the main thread, the system clock and standard output. Create it on the main thread, keep it
// for as long as any host made from it lives.
class EngineEnvironment {
public:
    TessarineHostEnvironment hostEnvironment() { return {scheduler, clock, console, {}, {}}; }

    QtScheduler scheduler;
    SystemClock clock;
    StandardOutputConsole console;
};
