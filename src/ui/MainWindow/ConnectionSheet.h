#pragma once

#include <QDialog>

#include "ui/MainWindow/ConnectionPanelView.h"

// The window-modal sheet that holds the connection card above a "Done" button.
class ConnectionSheet final : public QDialog {
    Q_OBJECT
  public:
    ConnectionSheet(const ViewContext& context, ConnectionPanelView::ChangeTransport changeTransport,
                    ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent);
};
