/*
 * Lets one thread work on a socket while another cancels it, with a mutex guarding the descriptor,
 * both flags and the pending action. Cancelling only shuts the socket down; finishing, at the
 * latest in the destructor, closes it.
 */
#include "Companion/CompanionConnection.h"

#include "Companion/CompanionFailure.h"

#include <sys/socket.h>
#include <unistd.h>

namespace CompanionTransport {

Connection::~Connection() {
    finish();
}

bool Connection::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool Connection::isFinished() const {
    std::lock_guard guard(lock_);
    return finished_;
}

int Connection::fd() const {
    std::lock_guard guard(lock_);
    return fd_;
}

void Connection::attach(int fd) {
    {
        std::lock_guard guard(lock_);
        if (!cancelled_) {
            fd_ = fd;
            return;
        }
    }
    ::close(fd);
    throw Cancelled();
}

// The action is swapped out and run after the lock is released, so it runs at most once and may
// call back into this object, whose mutex isn't recursive.
void Connection::cancel() {
    std::function<void()> task;
    {
        std::lock_guard guard(lock_);
        cancelled_ = true;
        if (fd_ >= 0) {
            ::shutdown(fd_, SHUT_RDWR);
        }
        task.swap(task_);
    }
    if (task) {
        task();
    }
}

void Connection::finish() {
    int fd;
    {
        std::lock_guard guard(lock_);
        fd = fd_;
        // Reset under the lock, so a second call closes nothing; the pending action is dropped
        // unrun.
        fd_ = -1;
        task_ = nullptr;
        finished_ = true;
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

void Connection::setTask(std::function<void()> cancelTask) {
    {
        std::lock_guard guard(lock_);
        if (!cancelled_ && !finished_) {
            task_ = std::move(cancelTask);
            return;
        }
    }
    if (cancelTask) {
        cancelTask();
    }
}

} // namespace CompanionTransport
