/*
 * Pushes the document's settings out to the two hosts and folds the hosts' states back into single
 * answers. The document's own fields are the master copy: setters store there and pass the value
 * to both hosts, and a replaced driver has its host filled from the same fields before the change
 * is announced. Questions about the hosts ask both, so one busy transport holds back a change for
 * the other too.
 */
#include "Drivers/TessarineDocument.h"

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Engine/TessarineHost.h"

QString TessarineDocument::rawValue(ConnectionType type) {
    switch (type) {
    case ConnectionType::serial:
        return QStringLiteral("serial");
    case ConnectionType::network:
        return QStringLiteral("network");
    }
    return {};
}

// Runs rawValue over allConnectionTypes, so the two directions cannot disagree; a new type must
// join that array to be found here. The comparison is exact: "network" is found, "Network" gives
// none.
std::optional<TessarineDocument::ConnectionType>
TessarineDocument::connectionTypeFromRawValue(const QString& value) {
    for (ConnectionType type : allConnectionTypes) {
        if (rawValue(type) == value) {
            return type;
        }
    }
    return std::nullopt;
}

namespace {

// The environment of the host of one transport: its drives' journals name it.
TessarineHostEnvironment forTransport(TessarineHostEnvironment environment,
                                      TessarineDocument::ConnectionType type) {
    // The environment came by value, so naming the transport here leaves the other host's copy
    // alone.
    environment.transportName = TessarineDocument::rawValue(type).toStdString();
    return environment;
}

} // namespace

TessarineDocument::TessarineDocument(TessarineHostEnvironment environment, SerialPortWatcher& serialPorts,
                                     ConnectionType connectionType, QObject* parent)
    : QObject(parent), serialDriver_(std::make_unique<TessarineSerialDriver>(
                           forTransport(environment, ConnectionType::serial), serialPorts)),
      tcpDriver_(std::make_unique<TessarineTCPDriver>(forTransport(environment, ConnectionType::network))) {
    setConnectionType(connectionType);
    applyLoggingPreferences();
}

// Defined here because the header only forward-declares the drivers, and unique_ptr needs their
// complete types to destroy them.
TessarineDocument::~TessarineDocument() = default;

void TessarineDocument::setSerialDriver(std::unique_ptr<TessarineSerialDriver> driver) {
    if (!driver) {
        return;
    }
    // The old driver stays alive in previous until this function returns, so it still exists while
    // the handlers of serialDriverChanged run.
    std::unique_ptr<TessarineSerialDriver> previous = std::exchange(serialDriver_, std::move(driver));
    applyLoggingPreferences();
    applyDiscardedChangesKeeper();
    // Set on the host directly: setHDBDOSMapping would return early, since the document already
    // has this value.
    serialDriver_->host().setHDBDOSMapping(hdbDOSMapping_);
    emit serialDriverChanged();
}

void TessarineDocument::setTcpDriver(std::unique_ptr<TessarineTCPDriver> driver) {
    if (!driver) {
        return;
    }
    // As for the serial driver, the old one is destroyed only after its successor has been
    // announced.
    std::unique_ptr<TessarineTCPDriver> previous = std::exchange(tcpDriver_, std::move(driver));
    applyLoggingPreferences();
    applyDiscardedChangesKeeper();
    tcpDriver_->host().setHDBDOSMapping(hdbDOSMapping_);
    emit tcpDriverChanged();
}

void TessarineDocument::setDetailedOpcodeLogging(bool value) {
    detailedOpcodeLogging_ = value;
    applyLoggingPreferences();
    emit detailedOpcodeLoggingChanged(value);
}

void TessarineDocument::setConnectionType(ConnectionType type) {
    connectionType_ = type;
    emit connectionTypeChanged(type);
}

bool TessarineDocument::canChangeDiskMapping() const {
    if (serialDriver_->connectionRequested() || tcpDriver_->connectionRequested()) {
        return false;
    }
    return hostsAtDiskChangeBoundary();
}

bool TessarineDocument::hostsAtDiskChangeBoundary() const {
    return serialDriver_->host().isAtDiskChangeBoundary() && tcpDriver_->host().isAtDiskChangeBoundary();
}

TessarineDocument::EndedPrintJobs TessarineDocument::endPrintJobsForEnding() {
    EndedPrintJobs all;
    for (TessarineHost* host : {&serialDriver_->host(), &tcpDriver_->host()}) {
        // The conditional picks which total grows: 300 bytes delivered on serial and 120
        // undelivered on TCP give deliveredBytes 300 and droppedBytes 120.
        const TessarineHost::EndedPrintJob ended = host->endPrintJobForEnding();
        (ended.delivered ? all.deliveredBytes : all.droppedBytes) += ended.bytes;
    }
    return all;
}

bool TessarineDocument::anyDriveBeingEdited() const {
    for (const TessarineHost* host : {&serialDriver_->host(), &tcpDriver_->host()}) {
        for (const auto& drive : host->virtualDrives()) {
            if (drive->isBeingEdited()) {
                return true;
            }
        }
    }
    return false;
}

void TessarineDocument::setHDBDOSMapping(bool value) {
    if (value == hdbDOSMapping_ || !canChangeDiskMapping()) {
        return;
    }
    // Both hosts change before the field and the signal, so a handler finds all three in
    // agreement.
    serialDriver_->host().setHDBDOSMapping(value);
    tcpDriver_->host().setHDBDOSMapping(value);
    hdbDOSMapping_ = value;
    emit hdbDOSMappingChanged(value);
}

void TessarineDocument::applyLoggingPreferences() {
    serialDriver_->host().setDetailedOpcodeLogging(detailedOpcodeLogging_);
    tcpDriver_->host().setDetailedOpcodeLogging(detailedOpcodeLogging_);
}

void TessarineDocument::setDiscardedChangesKeeper(DiscardedChangesKeeper keeper) {
    discardedChangesKeeper_ = std::move(keeper);
    applyDiscardedChangesKeeper();
}

void TessarineDocument::applyDiscardedChangesKeeper() {
    for (auto [host, type] : {std::pair{&serialDriver_->host(), ConnectionType::serial},
                              std::pair{&tcpDriver_->host(), ConnectionType::network}}) {
        // An empty keeper is passed on as an empty function. Wrapped in the lambda below it would
        // look set, and calling it would throw std::bad_function_call.
        if (!discardedChangesKeeper_) {
            host->setDiscardedChangesKeeper({});
            continue;
        }
        // Each host gets its own copy of the keeper together with its transport, without reference
        // to the document. A later keeper therefore reaches the hosts only by running this method
        // again.
        host->setDiscardedChangesKeeper(
            [keeper = discardedChangesKeeper_, connection = type](DiscardedDiskChanges changes) {
                keeper(connection, std::move(changes));
            });
    }
}
