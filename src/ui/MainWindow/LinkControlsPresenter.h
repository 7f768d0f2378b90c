#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "Drivers/SessionLinkState.h"

// Wording, enablement and the translation of the connection sheet's selections into driver
// settings, for the serial and the network link controls.
namespace LinkControlsPresenter {

// The port menu's value for "no device".
inline const QString noPort = QStringLiteral("NONE");

// ---- Serial ----

struct PortOption {
    QString value; // a device path, or noPort
    QString label;
    friend bool operator==(const PortOption&, const PortOption&) = default;
};

struct PortListing {
    QString devicePath;
    QString displayName;
};

// "No device" first, then the machine's ports in their order.
QList<PortOption> portOptions(const QList<PortListing>& ports);
// The label the port menu shows for a selection that is not among the options.
QString missingPortLabel(const QString& selection);
// The fixed baud-rate choices.
QList<QString> baudRateChoices();

// The link view's status line; `selection` is the port menu's value.
QString serialStatusText(const QString& selection, const SerialLinkState& driver);
bool serialConnectEnabled(const QString& selection, const SerialLinkState& driver);
bool serialDisconnectEnabled(const SerialLinkState& driver);

// What applying a menu choice does to the serial driver: configure it with these values, then
// connect again only when `reconnect` (it wanted a connection and a port remains chosen).
struct SerialConfiguration {
    QString portName; // empty for no device
    qint32 baudRate;
    bool reconnect;
    friend bool operator==(const SerialConfiguration&, const SerialConfiguration&) = default;
};

// `portChoice` or `baudChoice` is the value just chosen; the other one comes from the current
// menu texts. A baud text that is not a positive whole number keeps the driver's rate.
SerialConfiguration serialConfiguration(const std::optional<QString>& portChoice,
                                        const std::optional<QString>& baudChoice, const QString& portText,
                                        const QString& baudText, const SerialLinkState& driver);

// ---- Network ----

// A TCP port typed by the user: a whole decimal number from 1 to 65535, with an optional
// leading "+"; none for anything else.
std::optional<quint16> tcpPort(const QString& text);

struct NetworkEndpoint {
    QString address;
    quint32 port;
    friend bool operator==(const NetworkEndpoint&, const NetworkEndpoint&) = default;
};

// The endpoint an edit of the fields stores in the driver: none while the view restores its
// fields, while a connection is wanted, or when the port is not valid. The address is trimmed;
// an empty address is stored as well.
std::optional<NetworkEndpoint> endpointToRemember(const QString& addressText, const QString& portText,
                                                  bool restoring, const NetworkLinkState& driver);
// The endpoint "Connect" opens: the trimmed address (an address with blanks around it cannot be
// reached) and the typed port when it is a whole number, else the driver's stored port. Nothing
// is refused here: the driver reports an address or port it cannot open in the status line.
NetworkEndpoint endpointToConnect(const QString& addressText, const QString& portText,
                                  const NetworkLinkState& driver);
// The fields take no edits while a connection is wanted.
bool networkFieldsEnabled(const NetworkLinkState& driver);
// "Connected to <address>:<port>", or "Disconnected" followed by ": " and the last error when
// there is one.
QString networkStatusText(const NetworkLinkState& driver);
// Connect and Disconnect are always enabled: Connect while connected closes the connection and
// opens a new one (a one-press reconnect), Disconnect while idle does nothing.

} // namespace LinkControlsPresenter
