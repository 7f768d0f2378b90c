/*
 * Merges the change signals of one document, its two drivers and their hosts into the single
 * changed() signal. Links are kept in two groups because they end at different times: watch()
 * replaces the document's links, and watchDrivers() replaces the drivers' links whenever the
 * document or one of its drivers is replaced.
 */
#include "profiles/SessionSettingsWatch.h"

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"

namespace {

void disconnectAll(std::vector<QMetaObject::Connection>& links) {
    for (const QMetaObject::Connection& link : links) {
        QObject::disconnect(link);
    }
    links.clear();
}

} // namespace

SessionSettingsWatch::SessionSettingsWatch(QObject* parent) : QObject(parent) {
    // Linked once for the life of the watch; later only the host behind each observer is
    // exchanged.
    connect(&serialHost_, &HostObserver::drivesChanged, this, &SessionSettingsWatch::changed);
    connect(&networkHost_, &HostObserver::drivesChanged, this, &SessionSettingsWatch::changed);
}

void SessionSettingsWatch::watch(TessarineDocument* document) {
    // The old links go first, or the previous document would still trigger changed(), and watching
    // the same document again would report each change twice.
    disconnectAll(documentLinks_);
    document_ = document;
    if (document) {
        auto tell = [this] { emit changed(); };
        auto newDriver = [this] {
            // The new driver is linked before the signal goes out, so a listener reacting to
            // changed() finds the watch already following it.
            watchDrivers();
            emit changed();
        };
        documentLinks_ = {
            connect(document, &TessarineDocument::connectionTypeChanged, this, tell),
            connect(document, &TessarineDocument::detailedOpcodeLoggingChanged, this, tell),
            connect(document, &TessarineDocument::hdbDOSMappingChanged, this, tell),
            connect(document, &TessarineDocument::serialDriverChanged, this, newDriver),
            connect(document, &TessarineDocument::tcpDriverChanged, this, newDriver),
        };
    }
    watchDrivers();
}

void SessionSettingsWatch::watchDrivers() {
    disconnectAll(driverLinks_);
    // The pointer is also null once the document has been destroyed; the observers then let go of
    // their hosts.
    if (!document_) {
        serialHost_.setHost(nullptr);
        networkHost_.setHost(nullptr);
        return;
    }
    auto tell = [this] { emit changed(); };
    TessarineSerialDriver* serial = &document_->serialDriver();
    TessarineTCPDriver* network = &document_->tcpDriver();
    driverLinks_ = {
        connect(serial, &TessarineSerialDriver::portNameChanged, this, tell),
        connect(serial, &TessarineSerialDriver::baudRateChanged, this, tell),
        connect(serial, &TessarineSerialDriver::isConnectedChanged, this, tell),
        connect(serial, &TessarineSerialDriver::isWaitingForPortChanged, this, tell),
        connect(serial, &TessarineSerialDriver::lastOpenErrorChanged, this, tell),
        connect(network, &TessarineTCPDriver::ipAddressChanged, this, tell),
        connect(network, &TessarineTCPDriver::ipPortChanged, this, tell),
        connect(network, &TessarineTCPDriver::connectedChanged, this, tell),
        connect(network, &TessarineTCPDriver::lastErrorChanged, this, tell),
    };
    serialHost_.setHost(&serial->host());
    networkHost_.setHost(&network->host());
}
