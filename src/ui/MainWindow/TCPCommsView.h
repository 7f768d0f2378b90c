#pragma once

#include <QWidget>

#include "ui/MainWindow/ConnectionSelections.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TessarineSession;
class ViewContext;

// The network link controls of the connection sheet: status, the address and port fields, and
// Connect and Disconnect. When it appears it fills its fields from the TCP driver; an edit made
// afterwards stores a valid endpoint (trimmed address, port 1 to 65535) in the driver while no
// connection is wanted. The fields take no edits while a connection is wanted.
class TCPCommsView final : public QWidget {
    Q_OBJECT
  public:
    TCPCommsView(const ViewContext& context, ConnectionSelections& selections, QWidget* parent = nullptr);

  private:
    void restoreFields();
    void rememberEndpoint();
    void connectPressed();
    void update();

    TessarineSession& session_;
    ConnectionSelections& selections_;
    bool restoring_ = true;
    QLabel* status_;
    QLineEdit* address_;
    QLineEdit* port_;
    QPushButton* connect_;
    QPushButton* disconnect_;
};
