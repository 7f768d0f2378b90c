#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "ui/Kit/CardFrame.h"
#include "ui/Panels/DrivesPresenter.h"

class LEDView;
class QLabel;
class QPushButton;
class QToolButton;
class SecondaryAction;
class SymbolLabel;

// One lamp of a drive row: a LED and its title, read by assistive technologies as one element.
class DriveLamp final : public QWidget {
    Q_OBJECT
  public:
    DriveLamp(int driveNumber, const QString& title, const QColor& colour, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const;

  private:
    LEDView* led_;
    QLabel* title_;
};

// One drive of the drives panel: its tile, image name and status, read and write lamps, the insert
// or replace, edit and eject actions, the lock line while the disk editor holds it, and the details
// disclosure with the full path and the reload action.
class DriveRowView final : public CardFrame {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> choose;
        std::function<void()> refresh;
        std::function<void()> eject;
        std::function<void()> edit;
    };

    DriveRowView(int driveNumber, Actions actions, QWidget* parent = nullptr);
    void setState(const DriveRowState& state);
    int driveNumber() const { return driveNumber_; }
    bool optionsExpanded() const { return expanded_; }

  private:
    void toggleDetails();

    int driveNumber_;
    Actions actions_;
    bool expanded_ = false;
    QLabel* name_;
    QLabel* status_;
    DriveLamp* read_;
    DriveLamp* write_;
    SecondaryAction* choose_;
    SecondaryAction* edit_;
    SecondaryAction* eject_;
    SymbolLabel* lock_;
    QWidget* details_;
    QPushButton* disclosure_;
    QLabel* path_;
    QToolButton* actionsMenu_;
    QAction* reload_;
};
