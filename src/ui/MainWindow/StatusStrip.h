#pragma once

#include <QWidget>

class QLabel;
class SessionObserver;

// The strip at the foot of the main window: the active host's inserted-disk count and its read
// and write counters.
class StatusStrip final : public QWidget {
    Q_OBJECT
  public:
    explicit StatusStrip(SessionObserver& session, QWidget* parent = nullptr);

  private:
    void update();

    SessionObserver& session_;
    QLabel* disks_;
    QLabel* counters_;
};
