/*
 * Supplies the connection panel's wording and decides when changing the transport needs a
 * confirmation. The functions keep no state and perform no switch themselves.
 * transportSwitchQuestion() relies on linkIsLive() and hands back a filled alert, leaving it to
 * the caller to present it and act on the answer.
 */
#include "ui/MainWindow/ConnectionPanelPresenter.h"

#include "ui/MainWindow/SerialPortDisplayName.h"

namespace ConnectionPanelPresenter {

// The first matching case wins, from an established link down to idle. selectedPort matters only
// for serial, once no connection, wait or reportable error has matched.
QString statusLabel(const SessionLinkState& state, const QString& selectedPort) {
    if (state.transport == LinkTransport::network) {
        if (state.network.connected) {
            return QStringLiteral("Network Connected");
        }
        // An error is reported only while no connection is requested; during a new request the
        // earlier error is held back and the label reads "Network Idle".
        if (!state.network.connectionRequested && !state.network.lastError.isEmpty()) {
            return QStringLiteral("Network failed: ") + state.network.lastError;
        }
        return QStringLiteral("Network Idle");
    }
    if (state.serial.isConnected) {
        return QStringLiteral("Serial on ") + serialPortDisplayName(state.serial.portName);
    }
    if (state.serial.isWaitingForPort) {
        return QStringLiteral("Serial waiting for ") + serialPortDisplayName(state.serial.portName);
    }
    // As with the network, a standing request holds back the old error, but here the label can
    // still fall through to the selected port.
    if (!state.serial.connectionRequested && !state.serial.lastError.isEmpty()) {
        return QStringLiteral("Serial failed: ") + state.serial.lastError;
    }
    // "NONE" stands for no selection just as an empty string does, so either one ends in "Serial
    // Idle".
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

QString diskAddressingHint(bool canChangeDiskMapping, bool hdbDOSMapping) {
    const QString choice =
        hdbDOSMapping
            ? QStringLiteral("HDB-DOS separate disks map BASIC disk numbers to individual 35-track "
                             "images. OS-9 disks need Tessarine slots.")
            : QStringLiteral("Tessarine slots serve one disk image of any size in each drive, TS0 to "
                             "TS3, as OS-9 needs. Use HDB-DOS separate disks to map BASIC disk "
                             "numbers to individual 35-track images.");
    // The sentence is appended, so the explanation of the current mapping stays readable while the
    // choice is locked.
    if (!canChangeDiskMapping) {
        return choice + QStringLiteral(" Disconnect to change disk addressing for this profile.");
    }
    return choice;
}

// A requested connection counts as live before it is established, so a switch during an attempt is
// also questioned. Only the transport in use is examined.
bool linkIsLive(const SessionLinkState& state) {
    if (state.transport == LinkTransport::network) {
        return state.network.connected || state.network.connectionRequested;
    }
    return state.serial.isConnected || state.serial.connectionRequested;
}

// An empty result means there is nothing to confirm: either the wanted transport is already in use
// or the present link is not live. For example, going from an idle serial link to the network asks
// nothing, while a connected one yields the alert.
std::optional<platform::Alert> transportSwitchQuestion(const SessionLinkState& state, LinkTransport wanted) {
    if (state.transport == wanted || !linkIsLive(state)) {
        return std::nullopt;
    }
    const bool toNetwork = wanted == LinkTransport::network;
    platform::Alert alert;
    alert.style = platform::Alert::Style::warning;
    alert.title = toNetwork ? QStringLiteral("Switch this session to Network?")
                            : QStringLiteral("Switch this session to Serial?");
    alert.message = toNetwork ? QStringLiteral("The serial link to the guest closes now, and the session "
                                               "waits for a network connection.")
                              : QStringLiteral("The network connection to the guest closes now, and the "
                                               "session uses the serial link instead.");
    alert.buttons = {toNetwork ? QStringLiteral("Switch to Network") : QStringLiteral("Switch to Serial"),
                     QStringLiteral("Cancel")};
    // Both indexes count from zero into the buttons above, so 1 is Cancel, and Return as well as
    // Escape keeps the present link. Reordering the buttons means changing these numbers too.
    alert.defaultButton = 1;
    alert.escapeButton = 1;
    alert.identifier = QStringLiteral("tessarine-transport-switch");
    return alert;
}

} // namespace ConnectionPanelPresenter
