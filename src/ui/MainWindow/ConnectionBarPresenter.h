#pragma once

#include <QString>

#include "Drivers/SessionLinkState.h"

// Wording and action of the one-line connection bar above the page tabs.
namespace ConnectionBarPresenter {

struct Display {
    QString symbol;  // "network" or "cable.connector"
    bool symbolLit;  // drawn green while connected
    QString status;  // "Connected", "Waiting for serial adapter", "Disconnected", each but the first
                     // followed by ": " and the transport's last error when it has one
    QString summary; // "127.0.0.1:6809", "ttyUSB0 · 115200 baud"
    QString buttonTitle;
    QString buttonSymbol;
};

enum class Action {
    stopNetwork,    // the TCP driver stops
    connectNetwork, // the TCP driver reconnects to its stored endpoint
    stopSerial,     // the serial driver stops (also while it waits for its adapter)
    connectSerial,  // the serial driver opens its configured port
    openSheet,      // nothing configured yet: the connection sheet opens
};

Display display(const SessionLinkState& state);
// What the connect button does in this state.
Action connectAction(const SessionLinkState& state);

} // namespace ConnectionBarPresenter
