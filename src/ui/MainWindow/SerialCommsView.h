#pragma once

#include <QWidget>

#include "ui/Kit/ScaledType.h"
#include "ui/MainWindow/ConnectionSelections.h"

class QComboBox;
class QLabel;
class QPushButton;
class SerialPortWatcher;
class TessarineSession;
class ViewContext;

// The serial link controls of the connection sheet: status, the port and baud-rate menus, and
// Connect and Disconnect. When it appears it fills its menus from the serial driver without
// writing anything back to it; a choice made afterwards configures the driver and, when the
// driver wanted a connection, connects again on the new setting. The port menu follows adapters
// being plugged in and removed.
class SerialCommsView final : public QWidget, public TextScaleAware {
    Q_OBJECT
  public:
    SerialCommsView(const ViewContext& context, ConnectionSelections& selections, SerialPortWatcher& ports,
                    QWidget* parent = nullptr);

    // True until the turn after it appeared: menu changes are then stored, not applied.
    bool isRestoringSelection() const { return restoring_; }
    // The baud-rate field is 160 wide times the text scale, also after a live change of the size.
    void textScaleChanged(double scale) override;

  private:
    void restoreSelection();
    void fillPortMenu();
    void fillBaudMenu();
    void portChosen(int index);
    void baudChosen(int index);
    void apply(const std::optional<QString>& port, const std::optional<QString>& baud);
    void update();

    TessarineSession& session_;
    ConnectionSelections& selections_;
    SerialPortWatcher& ports_;
    bool restoring_ = false;
    bool filling_ = false;
    QLabel* status_;
    QComboBox* portMenu_;
    QComboBox* baudMenu_;
    QWidget* baudField_;
    QPushButton* connect_;
    QPushButton* disconnect_;
};
