#pragma once

#include <QDialog>

#include "ui/MainWindow/ConnectionPanelView.h"

class QScrollArea;
class QPushButton;

// The height the sheet gives its scrolling card: the whole card while the screen has room for it
// beside the sheet's other parts (`chrome`), otherwise what the screen leaves (never under 200).
int connectionCardHeight(int cardHeight, int screenHeight, int chrome);

// The window-modal sheet that holds the connection card above a "Done" button, sized to the whole card
// at every text size and for either transport while the screen has room.
class ConnectionSheet final : public QDialog {
    Q_OBJECT
  public:
    ConnectionSheet(const ViewContext& context, ConnectionPanelView::ChangeTransport changeTransport,
                    ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent);

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Gives the card the height its content needs at the sheet's width (up to what the screen
    // leaves) and, while shown, fits the sheet around it: after a change of transport, of text
    // size or of a wrapped text, the sheet grows or shrinks instead of scrolling.
    void fitCard();

    QScrollArea* scroll_ = nullptr;
    QWidget* card_ = nullptr;
    QPushButton* done_ = nullptr;
};
