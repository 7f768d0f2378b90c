/*
 * Checks how the connection bar words a link state and which action its button takes. Small
 * builders fill a SessionLinkState for one transport, and a table pairs such states with the
 * expected texts, symbols and action. One loop passes each state to the presenter's display and
 * connectAction, so no window, driver or socket is needed.
 */
#include <gtest/gtest.h>

#include "ui/MainWindow/ConnectionBarPresenter.h"

using Action = ConnectionBarPresenter::Action;

namespace {

SessionLinkState serial(QString port, qint32 baud, bool connected, bool waiting) {
    SessionLinkState state;
    state.transport = LinkTransport::serial;
    // The last value is true when the port is open or still awaited, so a waiting link counts as
    // wanted although it is not connected.
    state.serial = {port, baud, connected, waiting, connected || waiting};
    return state;
}

// serialWaiting marks the serial half while network stays the chosen transport, which lets a row
// check that a wait on the other link does not change the status text.
SessionLinkState network(QString address, quint32 port, bool connected, bool serialWaiting = false,
                         QString lastError = {}) {
    SessionLinkState state;
    state.transport = LinkTransport::network;
    state.network = {address, port, connected, connected, lastError};
    state.serial.isWaitingForPort = serialWaiting;
    return state;
}

// Builds on serial() with connected fixed to false and adds the error afterwards, since serial()
// takes none.
SessionLinkState failedSerial(bool waiting, QString lastError) {
    SessionLinkState state = serial("/dev/ttyUSB0", 57600, false, waiting);
    state.serial.lastError = lastError;
    return state;
}

} // namespace

// The port decides the action as well as the text: "NONE" and "" both read "No serial device
// selected", yet "NONE" gives connectSerial and "" gives openSheet. An empty network address also
// gives openSheet.
TEST(ConnectionBarPresenter, WordsEachLinkStateAndPicksTheConnectAction) {
    const struct {
        const char* name;
        SessionLinkState state;
        const char* symbol;
        // True just for the connected rows; a serial link that is waiting stays unlit.
        bool lit;
        // A last error follows the state after a colon, as in "Waiting for serial adapter:
        // Permission denied"; an empty one adds nothing.
        const char* status;
        const char* summary;
        const char* button;
        // Kept apart from the title because the two can differ: with serial waiting behind an idle
        // network link, the title is "Connect" but the symbol is "xmark.circle".
        const char* buttonSymbol;
        Action action;
    } cases[] = {
        {"serial idle", serial("/dev/ttyUSB0", 115200, false, false), "cable.connector", false,
         "Disconnected", "ttyUSB0 · 115200 baud", "Connect", "power", Action::connectSerial},
        {"serial connected", serial("/dev/ttyUSB0", 57600, true, false), "cable.connector", true, "Connected",
         "ttyUSB0 · 57600 baud", "Disconnect", "xmark.circle", Action::stopSerial},
        {"serial waiting", serial("/dev/ttyUSB0", 57600, false, true), "cable.connector", false,
         "Waiting for serial adapter", "ttyUSB0 · 57600 baud", "Cancel", "xmark.circle", Action::stopSerial},
        {"serial NONE still connects", serial("NONE", 57600, false, false), "cable.connector", false,
         "Disconnected", "No serial device selected · 57600 baud", "Connect", "power", Action::connectSerial},
        {"serial unset opens sheet", serial("", 57600, false, false), "cable.connector", false,
         "Disconnected", "No serial device selected · 57600 baud", "Connect", "power", Action::openSheet},
        {"network empty address", network("", 6809, false), "network", false, "Disconnected",
         "No network endpoint:6809", "Connect", "power", Action::openSheet},
        {"network idle", network("10.0.0.2", 6809, false), "network", false, "Disconnected", "10.0.0.2:6809",
         "Connect", "power", Action::connectNetwork},
        {"network while serial waits", network("10.0.0.2", 6809, false, true), "network", false,
         "Disconnected", "10.0.0.2:6809", "Connect", "xmark.circle", Action::connectNetwork},
        {"network connected", network("127.0.0.1", 6809, true), "network", true, "Connected",
         "127.0.0.1:6809", "Disconnect", "xmark.circle", Action::stopNetwork},
        {"network refused", network("127.0.0.1", 6810, false, false, "Connection refused"), "network", false,
         "Disconnected: Connection refused", "127.0.0.1:6810", "Connect", "power", Action::connectNetwork},
        {"network guest went away",
         network("127.0.0.1", 6809, false, false, "The remote host closed the connection"), "network", false,
         "Disconnected: The remote host closed the connection", "127.0.0.1:6809", "Connect", "power",
         Action::connectNetwork},
        {"network error of the other transport is not shown", network("127.0.0.1", 6809, true, false, ""),
         "network", true, "Connected", "127.0.0.1:6809", "Disconnect", "xmark.circle", Action::stopNetwork},
        {"serial retrying after a refusal", failedSerial(true, "Permission denied"), "cable.connector", false,
         "Waiting for serial adapter: Permission denied", "ttyUSB0 · 57600 baud", "Cancel", "xmark.circle",
         Action::stopSerial},
    };
    // The checks are EXPECTs tagged with the row's name, so one failing row is identified and the
    // rest still run.
    for (const auto& c : cases) {
        const auto shown = ConnectionBarPresenter::display(c.state);
        EXPECT_EQ(shown.symbol, QString::fromUtf8(c.symbol)) << c.name;
        EXPECT_EQ(shown.symbolLit, c.lit) << c.name;
        EXPECT_EQ(shown.status, QString::fromUtf8(c.status)) << c.name;
        // The serial summaries contain a middle dot, which is not ASCII, so the expected bytes are
        // decoded as UTF-8.
        EXPECT_EQ(shown.summary, QString::fromUtf8(c.summary)) << c.name;
        EXPECT_EQ(shown.buttonTitle, QString::fromUtf8(c.button)) << c.name;
        EXPECT_EQ(shown.buttonSymbol, QString::fromUtf8(c.buttonSymbol)) << c.name;
        EXPECT_EQ(ConnectionBarPresenter::connectAction(c.state), c.action) << c.name;
    }
}
