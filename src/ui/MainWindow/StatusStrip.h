#pragma once

#include <QWidget>

class QLabel;
class TessarineSession;
class ViewContext;

// The strip at the foot of the main window: the active host's inserted-disk count and its read
// and write counters.
class StatusStrip final : public QWidget {
    Q_OBJECT
  public:
    explicit StatusStrip(const ViewContext& context, QWidget* parent = nullptr);

  private:
    void update();

    TessarineSession& session_;
    QLabel* disks_;
    QLabel* counters_;
};
