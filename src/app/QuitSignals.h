#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop: the handler only writes the
// signal's number into a pipe and marks an end under way as hurried (both safe in a handler), and
// the main thread reads the pipe and emits received(). So a signal runs the application's normal
// quit path instead of ending the process where it stands. At most one instance reads at a time.
// The handlers stay until the process ends: a signal after the instance is gone (while the
// program tears itself down) only hurries the end's waits (platform::quit::hurry), so the end
// still finishes in order.
class QuitSignals final : public QObject {
    Q_OBJECT
  public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool isInstalled() const { return notifier_ != nullptr; }

  signals:
    void received(int signalNumber);

  private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
};
