#include "ui/MainWindow/SessionObserver.h"

#include <QTimer>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"

SessionObserver::SessionObserver(TessarineDocument& document, QObject* parent)
    : QObject(parent), document_(&document) {
    connect(&document, &TessarineDocument::connectionTypeChanged, this, [this] {
        watchActiveHost();
        emit activeHostChanged();
        refresh();
    });
    connect(&document, &TessarineDocument::hdbDOSMappingChanged, this, &SessionObserver::refresh);
    auto driversReplaced = [this] {
        watchDrivers();
        watchActiveHost();
        emit activeHostChanged();
        refresh();
    };
    connect(&document, &TessarineDocument::serialDriverChanged, this, driversReplaced);
    connect(&document, &TessarineDocument::tcpDriverChanged, this, driversReplaced);
    watchDrivers();
    watchActiveHost();
}

SessionObserver::~SessionObserver() = default;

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
    state.serial = {serial.portName(), serial.baudRate(), serial.isConnected(), serial.isWaitingForPort(),
                    serial.connectionRequested()};
    state.network = {tcp.ipAddress(), tcp.ipPort(), tcp.connected(), tcp.connectionRequested()};
    return state;
}

qsizetype SessionObserver::mountedDriveCount() const {
    return static_cast<qsizetype>(activeHost().virtualDrives.get().size());
}

std::int64_t SessionObserver::readCount() const {
    return activeHost().statistics.get().readCount;
}
std::int64_t SessionObserver::writeCount() const {
    return activeHost().statistics.get().writeCount;
}
std::uint8_t SessionObserver::lastError() const {
    return activeHost().statistics.get().lastError;
}

void SessionObserver::refresh() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (document_) {
            emit changed();
        }
    });
}

void SessionObserver::watchDrivers() {
    for (const auto& connection : driverConnections_) {
        disconnect(connection);
    }
    driverConnections_.clear();
    TessarineSerialDriver& serial = document_->serialDriver();
    TessarineTCPDriver& tcp = document_->tcpDriver();
    driverConnections_
        << connect(&serial, &TessarineSerialDriver::isConnectedChanged, this, &SessionObserver::refresh)
        << connect(&serial, &TessarineSerialDriver::isWaitingForPortChanged, this, &SessionObserver::refresh)
        << connect(&tcp, &TessarineTCPDriver::connectedChanged, this, &SessionObserver::refresh);
}

void SessionObserver::watchActiveHost() {
    // Only the fields the root view shows; the guest's sector traffic changes them often, and the
    // announcement is gathered into one per turn.
    hostSubscription_ = activeHost().observable().subscribe([this](std::string_view property) {
        if (property == "statistics" || property == "virtualDrives") {
            refresh();
        }
    });
}
