#pragma once

#include <QWidget>

class MainWindowCompanion;
class QLabel;

// The companion integration's status message (disks it inserted and what to do next), shown until
// the user dismisses it.
class CompanionStatusBanner final : public QWidget {
    Q_OBJECT
  public:
    explicit CompanionStatusBanner(MainWindowCompanion& companion, QWidget* parent = nullptr);

  private:
    void update();

    MainWindowCompanion& companion_;
    QLabel* text_;
};
