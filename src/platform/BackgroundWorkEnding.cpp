#include "platform/BackgroundWorkEnding.h"

#include <cstdio>
#include <unistd.h>

#include "platform/OffThread.h"

namespace platform {

BackgroundWorkEnding::BackgroundWorkEnding(GiveUp giveUp) : giveUp_(std::move(giveUp)) {
    if (!giveUp_) {
        giveUp_ = [](int status) {
            std::fflush(stdout);
            std::fflush(stderr);
            ::_exit(status);
        };
    }
}

BackgroundWorkEnding::~BackgroundWorkEnding() {
    finish();
    quit::end();
}

void BackgroundWorkEnding::begin(int status) {
    if (deadline_) {
        return;
    }
    deadline_ = std::chrono::steady_clock::now() + quitDeadline;
    status_ = status;
    // From now on every wait for work (a serial queue going away, a journal's last flush) ends by
    // the same deadline, or at once when a signal hurries the end.
    quit::begin(*deadline_, [this] { giveUp_(status_); });
}

bool BackgroundWorkEnding::finish() {
    if (finished_) {
        return true;
    }
    finished_ = true;
    begin(status_);
    const QStringList left = drainWorkPools(*deadline_);
    if (left.isEmpty()) {
        return true;
    }
    for (const QString& job : left) {
        std::fprintf(stderr, "Tessarine: the quit did not wait any longer for background work: %s\n",
                     qPrintable(job));
    }
    std::fflush(stderr);
    // The jobs still run: the program's own data must not be torn down beneath them.
    giveUp_(status_);
    return false;
}

} // namespace platform
