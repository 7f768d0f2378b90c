/*
 * Turns menu and field texts plus a snapshot of the driver's state into labels, enabled flags and
 * driver settings. The functions hold no state and call no driver, so the caller applies what they
 * return. Typed numbers go through one strict parser, and each caller then sets its own range and
 * its own fallback.
 */
#include "ui/MainWindow/LinkControlsPresenter.h"

#include "ui/MainWindow/SerialPortDisplayName.h"

namespace LinkControlsPresenter {

namespace {

bool isNoPort(const QString& selection) {
    return selection.isEmpty() || selection == noPort;
}

// A whole decimal number of digits only, after an optional leading "+".
std::optional<qulonglong> unsignedNumber(const QString& text) {
    QStringView digits = text;
    if (digits.startsWith(QLatin1Char('+'))) {
        digits = digits.mid(1);
    }
    // A lone "+" is refused here. Ten digits are enough for 4294967295 and cannot overflow 64
    // bits; leading zeros count towards the limit.
    if (digits.isEmpty() || digits.size() > 10) {
        return std::nullopt;
    }
    // Comparing with ASCII digits refuses blanks, minus signs and the digits of other scripts,
    // which QChar::isDigit would accept.
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return digits.toULongLong();
}

} // namespace

QList<PortOption> portOptions(const QList<PortListing>& ports) {
    QList<PortOption> options{{noPort, QStringLiteral("No device")}};
    for (const PortListing& port : ports) {
        options.append({port.devicePath, port.displayName});
    }
    return options;
}

QString missingPortLabel(const QString& selection) {
    return serialPortDisplayName(selection) + QStringLiteral(" (not present)");
}

QList<QString> baudRateChoices() {
    return {QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("230400")};
}

QString serialStatusText(const QString& selection, const SerialLinkState& driver) {
    // The selection is tested before the driver, so with no port chosen the text is "Serial Idle"
    // even if the driver reports a connection.
    if (isNoPort(selection)) {
        return QStringLiteral("Serial Idle");
    }
    if (driver.isConnected) {
        return QStringLiteral("Connected to ") + serialPortDisplayName(driver.portName);
    }
    const QString reason = driver.lastError.isEmpty() ? QString() : QStringLiteral(": ") + driver.lastError;
    if (driver.isWaitingForPort) {
        return QStringLiteral("Waiting for ") + serialPortDisplayName(driver.portName) +
               QStringLiteral(" to reconnect") + reason;
    }
    return QStringLiteral("Disconnected") + reason;
}

bool serialConnectEnabled(const QString& selection, const SerialLinkState& driver) {
    return selection != noPort && !driver.isConnected && !driver.isWaitingForPort;
}

bool serialDisconnectEnabled(const SerialLinkState& driver) {
    // Waiting counts like being connected, so with a port chosen exactly one of Connect and
    // Disconnect is enabled.
    return driver.isConnected || driver.isWaitingForPort;
}

SerialConfiguration serialConfiguration(const std::optional<QString>& portChoice,
                                        const std::optional<QString>& baudChoice, const QString& portText,
                                        const QString& baudText, const SerialLinkState& driver) {
    const QString baud = baudChoice.value_or(baudText);
    const std::optional<qulonglong> number = unsignedNumber(baud);
    // The upper bound is the largest qint32, which keeps the cast exact: "115200" is taken, while
    // "0", "fast" and "3000000000" keep the driver's rate.
    const qint32 baudRate =
        (number && *number > 0 && *number <= 0x7fffffffULL) ? static_cast<qint32>(*number) : driver.baudRate;
    QString port = portChoice.value_or(portText);
    // The menu's marker must not reach the driver as a port name; clearing it also makes reconnect
    // false below.
    if (port == noPort) {
        port.clear();
    }
    return {port, baudRate, driver.connectionRequested && !port.isEmpty()};
}

std::optional<quint16> tcpPort(const QString& text) {
    const std::optional<qulonglong> number = unsignedNumber(text);
    // "+8080" gives 8080, while "0" and "65536" give none; the range makes the cast to 16 bits
    // exact.
    if (!number || *number < 1 || *number > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(*number);
}

std::optional<NetworkEndpoint> endpointToRemember(const QString& addressText, const QString& portText,
                                                  bool restoring, const NetworkLinkState& driver) {
    // Filling the fields from stored values also changes their texts, and restoring keeps that
    // from being stored as a user's edit.
    if (restoring || driver.connectionRequested) {
        return std::nullopt;
    }
    const std::optional<quint16> port = tcpPort(portText);
    if (!port) {
        return std::nullopt;
    }
    return NetworkEndpoint{addressText.trimmed(), *port};
}

NetworkEndpoint endpointToConnect(const QString& addressText, const QString& portText,
                                  const NetworkLinkState& driver) {
    const std::optional<qulonglong> number = unsignedNumber(portText);
    // The limit here is 32 bits, not the TCP range: "70000" is passed on, while "4294967296" or an
    // empty text falls back to the driver's port.
    const quint32 port = (number && *number <= 0xffffffffULL) ? static_cast<quint32>(*number) : driver.ipPort;
    return NetworkEndpoint{addressText.trimmed(), port};
}

bool networkFieldsEnabled(const NetworkLinkState& driver) {
    return !driver.connectionRequested;
}

QString networkStatusText(const NetworkLinkState& driver) {
    if (driver.connected) {
        return QStringLiteral("Connected to ") + driver.ipAddress + QLatin1Char(':') +
               QString::number(driver.ipPort);
    }
    return QStringLiteral("Disconnected") +
           (driver.lastError.isEmpty() ? QString() : QStringLiteral(": ") + driver.lastError);
}

} // namespace LinkControlsPresenter
