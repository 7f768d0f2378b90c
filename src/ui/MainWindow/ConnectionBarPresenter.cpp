/*
 * Turns a snapshot of the link state into the bar's texts, symbols and button action. Both public
 * functions depend on their argument alone and keep nothing between calls. The button's wording
 * comes from display() and its effect from connectAction(), each with its own chain of conditions,
 * so a change to the cases in one has to be matched in the other.
 */
#include "ui/MainWindow/ConnectionBarPresenter.h"

#include "ui/MainWindow/SerialPortDisplayName.h"

namespace ConnectionBarPresenter {

namespace {

// The serial driver can be waiting while the network is the chosen transport; that does not count
// as this session waiting.
bool waitingForAdapter(const SessionLinkState& state) {
    return state.transport == LinkTransport::serial && state.serial.isWaitingForPort;
}

QString summary(const SessionLinkState& state) {
    if (state.transport == LinkTransport::network) {
        const QString address = state.network.ipAddress.isEmpty() ? QStringLiteral("No network endpoint")
                                                                  : state.network.ipAddress;
        return address + QLatin1Char(':') + QString::number(state.network.ipPort);
    }
    return serialPortDisplayName(state.serial.portName) + QStringLiteral(" · ") +
           QString::number(state.serial.baudRate) + QStringLiteral(" baud");
}

} // namespace

Display display(const SessionLinkState& state) {
    const bool connected = state.isConnected();
    Display result;
    result.symbol = state.transport == LinkTransport::network ? QStringLiteral("network")
                                                              : QStringLiteral("cable.connector");
    result.symbolLit = connected;
    if (connected) {
        result.status = QStringLiteral("Connected");
    } else if (waitingForAdapter(state)) {
        result.status = QStringLiteral("Waiting for serial adapter");
    } else {
        result.status = QStringLiteral("Disconnected");
    }
    // Why it is not connected stays in view until the next attempt.
    if (!connected && !state.lastError().isEmpty()) {
        // The reason is added to the waiting text as well as to the disconnected one, giving for
        // example "Disconnected: " followed by the error.
        result.status += QStringLiteral(": ") + state.lastError();
    }
    result.summary = summary(state);

    // Connected is tested first, so it takes precedence over a serial driver that is waiting.
    if (connected) {
        result.buttonTitle = QStringLiteral("Disconnect");
        result.buttonSymbol = QStringLiteral("xmark.circle");
    } else if (waitingForAdapter(state)) {
        result.buttonTitle = QStringLiteral("Cancel");
        result.buttonSymbol = QStringLiteral("xmark.circle");
    } else if (state.serial.isWaitingForPort) {
        // The network is in use, but the serial driver still waits for its adapter.
        result.buttonTitle = QStringLiteral("Connect");
        result.buttonSymbol = QStringLiteral("xmark.circle");
    } else {
        result.buttonTitle = QStringLiteral("Connect");
        result.buttonSymbol = QStringLiteral("power");
    }
    return result;
}

Action connectAction(const SessionLinkState& state) {
    // Each path in this branch returns, so the serial state affects the action only when serial is
    // the chosen transport.
    if (state.transport == LinkTransport::network) {
        if (state.network.connected) {
            return Action::stopNetwork;
        }
        return state.network.ipAddress.isEmpty() ? Action::openSheet : Action::connectNetwork;
    }
    // Waiting counts as running: the press that display() titles "Cancel" ends the wait instead of
    // opening the port again.
    if (state.serial.isConnected || state.serial.isWaitingForPort) {
        return Action::stopSerial;
    }
    return state.serial.portName.isEmpty() ? Action::openSheet : Action::connectSerial;
}

} // namespace ConnectionBarPresenter
