#pragma once

#include <semaphore>

#include "platform/OffThread.h"

// A one-thread work pool whose jobs wait until the test lets them run, so that a test can act
// between handing work off and the work being done, and again before its outcome is delivered.
class HeldWorkPool {
  public:
    HeldWorkPool() { hold(); }
    ~HeldWorkPool() { gate_.release(); }
    HeldWorkPool(const HeldWorkPool&) = delete;
    HeldWorkPool& operator=(const HeldWorkPool&) = delete;

    platform::WorkPool& pool() { return pool_; }

    // Runs the jobs given so far and waits until they are over. Their outcomes are posted to the
    // main thread and delivered by its next turn of events; jobs given from now on wait again.
    void runJobs() {
        gate_.release();
        pool_.threads().waitForDone();
        hold();
    }

  private:
    // The pool's one thread waits here first; jobs queue behind it, in order.
    void hold() {
        pool_.threads().start([this] { gate_.acquire(); });
    }

    std::binary_semaphore gate_{0};
    // Declared last: destroyed first, once the destructor has opened the gate.
    platform::WorkPool pool_{1};
};
