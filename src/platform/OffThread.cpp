#include "platform/OffThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <optional>

#include "platform/BackgroundWorkEnding.h"

namespace platform {

namespace {

// The job running on this thread.
thread_local WorkPool::Running* currentJob = nullptr;

// The ending the named pools' jobs see; armed again after a drain that left nothing running.
struct Ending {
    std::mutex mutex;
    common::CancellationSource source;

    common::CancellationToken token() {
        std::lock_guard lock(mutex);
        return source.token();
    }
    void begin() {
        common::CancellationSource ending;
        {
            std::lock_guard lock(mutex);
            ending = source;
        }
        ending.cancel();
    }
    void rearm() {
        std::lock_guard lock(mutex);
        source = common::CancellationSource();
    }
};

Ending& ending() {
    static Ending shared;
    return shared;
}

// The quit under way. Its flags are constant-initialized globals, since a signal handler reads
// and sets them (it may run before anything else here was made); the rest is written when the
// quit begins, under the mutex.
constinit std::atomic<bool> quitBegun{false};
constinit std::atomic<bool> quitHurried{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct Quit {
    std::mutex mutex;
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> giveUp;
};

Quit& quitState() {
    static Quit state;
    return state;
}

// Waits for the jobs until the deadline, or until the quit is hurried; whether they all ended.
bool waitUntil(QThreadPool& threads, std::chrono::steady_clock::time_point deadline) {
    // In short steps, so that a hurry is seen soon.
    constexpr auto step = std::chrono::milliseconds(20);
    while (!threads.waitForDone(int(step.count()))) {
        if (quitHurried.load(std::memory_order_acquire) || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
    return true;
}

} // namespace

WorkPool::WorkPool(int threads, QString purpose) : purpose_(std::move(purpose)) {
    threads_.setMaxThreadCount(threads);
    // A serial queue keeps its one thread: jobs queued later run on the same thread, in order.
    if (threads == 1) {
        threads_.setExpiryTimeout(-1);
    }
}

WorkPool::~WorkPool() {
    quit::waitFor(*this);
}

namespace quit {

void begin(std::chrono::steady_clock::time_point deadline, std::function<void()> giveUp) {
    Quit& state = quitState();
    std::lock_guard lock(state.mutex);
    if (quitBegun.load()) {
        return;
    }
    state.deadline = deadline;
    state.giveUp = std::move(giveUp);
    quitBegun.store(true, std::memory_order_release);
}

void end() {
    Quit& state = quitState();
    std::lock_guard lock(state.mutex);
    quitBegun.store(false, std::memory_order_release);
    quitHurried.store(false, std::memory_order_release);
    state.giveUp = {};
}

bool begun() {
    return quitBegun.load(std::memory_order_acquire);
}

void hurry() noexcept {
    if (quitBegun.load(std::memory_order_acquire)) {
        quitHurried.store(true, std::memory_order_release);
    }
}

void waitFor(WorkPool& pool) {
    Quit& state = quitState();
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> giveUp;
    {
        std::lock_guard lock(state.mutex);
        deadline = state.deadline;
        giveUp = state.giveUp;
    }
    if (!begun()) {
        pool.threads().waitForDone();
        return;
    }
    if (waitUntil(pool.threads(), deadline)) {
        return;
    }
    const QStringList left = pool.running();
    std::fprintf(stderr, "Tessarine: the quit did not wait any longer for background work: %s\n",
                 qPrintable(left.isEmpty() ? pool.purpose() : left.join(QStringLiteral(", "))));
    std::fflush(stderr);
    if (giveUp) {
        giveUp();
    }
}

} // namespace quit

QStringList WorkPool::running() const {
    std::lock_guard lock(mutex_);
    QStringList jobs;
    for (const auto& [job, what] : running_) {
        jobs.append(what.isEmpty() ? purpose_ : purpose_ + QStringLiteral(": ") + what);
    }
    return jobs;
}

common::CancellationToken WorkPool::ending() {
    return platform::ending().token();
}

WorkPool::Running::Running(WorkPool& pool) : pool_(pool), outer_(currentJob) {
    {
        std::lock_guard lock(pool_.mutex_);
        pool_.running_.emplace(this, QString());
    }
    currentJob = this;
}

WorkPool::Running::~Running() {
    currentJob = outer_;
    std::lock_guard lock(pool_.mutex_);
    pool_.running_.erase(this);
}

void WorkPool::Running::describe(const QString& what) {
    std::lock_guard lock(pool_.mutex_);
    pool_.running_[this] = what;
}

void describeWork(const QString& what) {
    if (WorkPool::Running* job = currentJob) {
        job->describe(what);
    }
}

namespace {

// The application's named pools. Without an application that drains them at quit, they are drained
// when the application object is destroyed, while everything their jobs use (Qt's locale and text
// data, the process's own statics) is still there: a job left running into the end of the program
// would run on while that data is torn down. Their destructors wait again for a program that never
// made an application object.
struct NamedPools {
    WorkPool files{std::max(QThread::idealThreadCount(), 2), QStringLiteral("file work")};
    WorkPool editor{4, QStringLiteral("disk editor work")};
    // Waiting on a child takes no processor: as many as the print jobs and manuals that may wait.
    WorkPool processes{8, QStringLiteral("child program")};
    WorkPool companion{16, QStringLiteral("companion call")};
    WorkPool compute{std::max(QThread::idealThreadCount(), 2), QStringLiteral("computation")};

    std::array<WorkPool*, 5> all() { return {&editor, &files, &processes, &companion, &compute}; }

    bool idle() {
        for (WorkPool* pool : all()) {
            if (pool->threads().activeThreadCount() > 0) {
                return false;
            }
        }
        return true;
    }

    // A job of one pool may hand work to another, so all are waited for until none has anything
    // left, or until the deadline.
    bool drain(std::optional<std::chrono::steady_clock::time_point> deadline) {
        do {
            for (WorkPool* pool : all()) {
                if (!deadline) {
                    pool->threads().waitForDone();
                    continue;
                }
                if (!waitUntil(pool->threads(), *deadline)) {
                    return false;
                }
            }
        } while (!idle());
        return true;
    }
};

NamedPools& namedPools() {
    static NamedPools pools;
    static const bool drainedAtTheEnd = [] {
        qAddPostRoutine([] { namedPools().drain(std::nullopt); });
        return true;
    }();
    (void)drainedAtTheEnd;
    return pools;
}

} // namespace

WorkPool& WorkPool::files() {
    return namedPools().files;
}

WorkPool& WorkPool::editor() {
    return namedPools().editor;
}

WorkPool& WorkPool::processes() {
    return namedPools().processes;
}

WorkPool& WorkPool::companion() {
    return namedPools().companion;
}

WorkPool& WorkPool::compute() {
    return namedPools().compute;
}

QStringList drainWorkPools(std::chrono::steady_clock::time_point deadline) {
    NamedPools& pools = namedPools();
    platform::ending().begin();
    if (pools.drain(deadline)) {
        platform::ending().rearm();
        return {};
    }
    QStringList left;
    for (WorkPool* pool : pools.all()) {
        pool->threads().clear(); // what has not started never will
        left += pool->running();
    }
    if (left.isEmpty()) {
        platform::ending().rearm(); // the last jobs ended just now
    }
    return left;
}

} // namespace platform
