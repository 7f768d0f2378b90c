/*
 * Keeps the deadline of a pulsed lamp: pulses move it while one timer runs, and when that timer
 * fires the owner learns how long to wait again.
 */
#include "Model/Engine/PulseLamp.h"

bool PulseLamp::pulse(common::Clock::TimePoint now, common::Scheduler::Duration length) {
    deadline = now + length;
    return !timer;
}

common::Scheduler::Duration PulseLamp::timerFired(common::Clock::TimePoint now,
                                                  common::Scheduler::Duration length) {
    timer.reset();
    if (const common::Clock::TimePoint latest = now + length; deadline > latest) {
        deadline = latest;
    }
    // Rounded up, so that a timer armed for this long does not fire just short of the deadline.
    return std::chrono::ceil<common::Scheduler::Duration>(deadline - now);
}
