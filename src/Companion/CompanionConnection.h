#pragma once

#include <functional>
#include <mutex>

namespace CompanionTransport {

// One open connection of the link, shared by the thread doing its I/O and whoever may cancel it.
// cancel() shuts the socket down (waking a blocked poll) but never closes it; finish() closes it once.
class Connection {
  public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isCancelled() const;
    bool isFinished() const;
    int fd() const;

    // Stores the socket; when already cancelled, closes it and throws Cancelled.
    void attach(int fd);
    void cancel();
    void finish();
    // Stores the action that cancels the task serving this connection; runs it at once when the
    // connection is already cancelled or finished.
    void setTask(std::function<void()> cancelTask);

  private:
    mutable std::mutex lock_;
    int fd_ = -1;
    bool cancelled_ = false;
    bool finished_ = false;
    std::function<void()> task_;
};

} // namespace CompanionTransport
