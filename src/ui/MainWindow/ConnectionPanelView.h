#pragma once

#include <QWidget>
#include <functional>

#include "Drivers/TessarineDocument.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/ConnectionSelections.h"

class LEDView;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SerialPortWatcher;
class TessarineSession;

// The connection sheet's card: the transport picker (which asks the workspace to switch, and
// moves only once the session has switched), the link status with "Reset Guest", the disk
// addressing picker with its hint, and the link controls of the transport in use.
class ConnectionPanelView final : public QWidget {
    Q_OBJECT
  public:
    using ChangeTransport = std::function<void(TessarineDocument::ConnectionType)>;

    ConnectionPanelView(const ViewContext& context, ChangeTransport changeTransport,
                        ConnectionSelections& selections, SerialPortWatcher& ports,
                        QWidget* parent = nullptr);

  private:
    void update();
    void showLinkControls();

    ViewContext context_;
    TessarineSession& session_;
    ChangeTransport changeTransport_;
    ConnectionSelections& selections_;
    SerialPortWatcher& ports_;
    QLabel* detail_;
    QPushButton* serialChoice_;
    QPushButton* networkChoice_;
    LEDView* led_;
    QLabel* status_;
    QPushButton* resetGuest_;
    QComboBox* addressing_;
    QLabel* hint_;
    QVBoxLayout* linkPlace_;
    QWidget* linkControls_ = nullptr;
    bool linkIsNetwork_ = false;
};
