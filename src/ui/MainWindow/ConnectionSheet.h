#pragma once

#include <QDialog>

#include "ui/MainWindow/ConnectionPanelView.h"

class QScrollArea;
class QPushButton;

// The height the sheet gives its scrolling card: the whole card while the screen has room for it
// beside the sheet's other parts (`chrome`), otherwise what the screen leaves (never under 200).
int connectionCardHeight(int cardHeight, int screenHeight, int chrome);

// The window-modal sheet that holds the connection card above a "Done" button.
class ConnectionSheet final : public QDialog {
    Q_OBJECT
  public:
    ConnectionSheet(const ViewContext& context, ConnectionPanelView::ChangeTransport changeTransport,
                    ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QPushButton* done_ = nullptr;
};
