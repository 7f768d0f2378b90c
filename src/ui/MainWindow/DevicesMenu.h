#pragma once

#include <QString>
#include <QToolButton>
#include <optional>
#include <vector>

#include "ui/MainWindow/TessarinePage.h"
#include "ui/MainWindow/TessarineSystemTarget.h"

class ContentView;

// The devices menu: the connection sheet, each device's controls in the System presentation, the
// software library, two pages of the Full presentation and the help window.
namespace DevicesMenuItems {

struct Item {
    enum class Effect { connection, device, library, page, help };

    QString title;
    QString symbol;
    Effect effect = Effect::connection;
    std::optional<TessarineSystemTarget> target; // for Effect::device
    std::optional<TessarinePage> page;           // for Effect::page
    bool dividerBefore = false;
};

// The items in menu order; the drive items are always TS0-TS3, whatever is mounted.
std::vector<Item> all();

} // namespace DevicesMenuItems

// The "Devices" menu button; its items act on the root view.
class DevicesMenu final : public QToolButton {
    Q_OBJECT
  public:
    explicit DevicesMenu(ContentView& root, QWidget* parent = nullptr);

  protected:
    // The symbol is drawn in the button's own text colour: the button stands on the bar in the
    // window's appearance, and on the System picture's light ground.
    void changeEvent(QEvent* event) override;
};
