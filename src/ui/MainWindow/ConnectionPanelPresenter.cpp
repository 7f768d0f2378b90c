#include "ui/MainWindow/ConnectionPanelPresenter.h"

#include "ui/MainWindow/SerialPortDisplayName.h"

namespace ConnectionPanelPresenter {

QString statusLabel(const SessionLinkState& state, const QString& selectedPort) {
    if (state.transport == LinkTransport::network) {
        return state.network.connected ? QStringLiteral("Network Connected") : QStringLiteral("Network Idle");
    }
    if (state.serial.isConnected) {
        return QStringLiteral("Serial on ") + serialPortDisplayName(state.serial.portName);
    }
    if (state.serial.isWaitingForPort) {
        return QStringLiteral("Serial waiting for ") + serialPortDisplayName(state.serial.portName);
    }
    if (!selectedPort.isEmpty() && selectedPort != QLatin1String("NONE")) {
        return QStringLiteral("Serial selected: ") + serialPortDisplayName(selectedPort);
    }
    return QStringLiteral("Serial Idle");
}

QString statusDetail(LinkTransport transport) {
    return transport == LinkTransport::network
               ? QStringLiteral("Connect to a Tessarine guest over TCP with the active profile settings.")
               : QStringLiteral("Configure a physical serial link to serve the active guest.");
}

QString diskAddressingHint(bool canChangeDiskMapping) {
    return canChangeDiskMapping
               ? QStringLiteral(
                     "Use HDB-DOS separate disks to map BASIC disk numbers to individual 35-track images.")
               : QStringLiteral("Disconnect to change disk addressing for this profile.");
}

} // namespace ConnectionPanelPresenter
