#pragma once

#include <QWidget>

class ContentView;
class QCheckBox;

// The System presentation's own controls: the devices menu and the "Show Clickable Areas" switch,
// which follows the stored setting (another window changing it is reflected here).
class SceneControls final : public QWidget {
    Q_OBJECT
  public:
    explicit SceneControls(ContentView& root, QWidget* parent = nullptr);

  private:
    QCheckBox* clickableAreas_;
};
