#pragma once

#include <memory>

#include "common/Clock.h"
#include "common/Scheduler.h"

// A lamp that every pulse keeps lit for one pulse's time: lit until the deadline, which each pulse
// moves, with one timer while it is lit, re-armed while pulses keep coming. The owner arms the timer
// and changes what the lamp shows; this keeps the deadline.
struct PulseLamp {
    common::Clock::TimePoint deadline{};
    std::shared_ptr<common::ScheduledWork> timer;

    // A pulse at `now`: the lamp stays lit until one pulse later. True when the owner must arm the
    // timer (the lamp had none).
    bool pulse(common::Clock::TimePoint now, common::Scheduler::Duration length);
    // The timer fired at `now`: forgets it and returns how much longer the lamp stays lit (zero or
    // less: it goes out). A deadline more than a pulse away means the clock was set back: the lamp
    // keeps one pulse from now instead of staying lit until the clock catches up.
    common::Scheduler::Duration timerFired(common::Clock::TimePoint now, common::Scheduler::Duration length);
};
