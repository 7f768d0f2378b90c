/*
 * Gathers signals from the document, its two drivers and the active host into one delayed
 * changed(), which carries no data: listeners call linkState() for a fresh snapshot. When a driver
 * is replaced, the signal connections are renewed first, then the host observer is pointed at the
 * right host, then the change is announced. A switch of transport needs only the last two steps.
 */
#include "ui/MainWindow/SessionObserver.h"

#include <QTimer>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"

SessionObserver::SessionObserver(TessarineDocument& document, QObject* parent)
    : QObject(parent), document_(&document) {
    connect(&document, &TessarineDocument::connectionTypeChanged, this, [this] {
        retarget();
        refresh();
    });
    connect(&document, &TessarineDocument::hdbDOSMappingChanged, this, &SessionObserver::refresh);
    auto driversReplaced = [this] {
        watchDrivers();
        retarget();
        refresh();
    };
    connect(&document, &TessarineDocument::serialDriverChanged, this, driversReplaced);
    connect(&document, &TessarineDocument::tcpDriverChanged, this, driversReplaced);
    // A host that is connected or not changes what the connection card may offer.
    connect(&host_, &HostObserver::connectionChanged, this, &SessionObserver::refresh);
    watchDrivers();
    retarget();
}

SessionObserver::~SessionObserver() {
    host_.setHost(nullptr);
}

// Every connection type other than network counts as serial, the same rule linkState() uses for
// its transport.
TessarineHost& SessionObserver::activeHost() const {
    return document_->connectionType() == TessarineDocument::ConnectionType::network
               ? document_->tcpDriver().host()
               : document_->serialDriver().host();
}

SessionLinkState SessionObserver::linkState() const {
    const TessarineSerialDriver& serial = document_->serialDriver();
    const TessarineTCPDriver& tcp = document_->tcpDriver();
    SessionLinkState state;
    state.transport = document_->connectionType() == TessarineDocument::ConnectionType::network
                          ? LinkTransport::network
                          : LinkTransport::serial;
    // The values are matched by position, so their order has to follow the fields of the state
    // structures.
    state.serial = {serial.portName(),
                    serial.baudRate(),
                    serial.isConnected(),
                    serial.isWaitingForPort(),
                    serial.connectionRequested(),
                    serial.lastOpenErrorText()};
    state.network = {tcp.ipAddress(), tcp.ipPort(), tcp.connected(), tcp.connectionRequested(),
                     tcp.lastError()};
    return state;
}

void SessionObserver::refresh() {
    // Three signals in one turn give one changed(): the first starts the timer and the other two
    // return here.
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a listener that calls refresh() gets another announcement
        // on a later turn.
        pending_ = false;
        // The document may have been destroyed while the timer waited; the QPointer is then null
        // and nothing is announced.
        if (document_) {
            emit changed();
        }
    });
}

void SessionObserver::watchDrivers() {
    // The old connections go first: when only one driver was replaced, the other would otherwise
    // be connected twice.
    for (const auto& connection : driverConnections_) {
        disconnect(connection);
    }
    driverConnections_.clear();
    TessarineSerialDriver& serial = document_->serialDriver();
    TessarineTCPDriver& tcp = document_->tcpDriver();
    driverConnections_
        << connect(&serial, &TessarineSerialDriver::isConnectedChanged, this, &SessionObserver::refresh)
        << connect(&serial, &TessarineSerialDriver::isWaitingForPortChanged, this, &SessionObserver::refresh)
        << connect(&serial, &TessarineSerialDriver::lastOpenErrorChanged, this, &SessionObserver::refresh)
        << connect(&tcp, &TessarineTCPDriver::connectedChanged, this, &SessionObserver::refresh)
        << connect(&tcp, &TessarineTCPDriver::lastErrorChanged, this, &SessionObserver::refresh);
}

void SessionObserver::retarget() {
    // Compares addresses, so replacing the driver of the idle transport leaves the observed host
    // alone.
    if (host_.host() != &activeHost()) {
        host_.setHost(&activeHost());
    }
}
