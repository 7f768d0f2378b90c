#include "Drivers/HostObserver.h"

#include <QMetaObject>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Model/Engine/TessarineHost.h"

namespace {

using Area = HostObserver::Area;

// The published fields views show, by area; the engine's internal bookkeeping is not listed.
std::optional<Area> lookUpArea(std::string_view property) {
    static const std::unordered_map<std::string_view, Area> areas = {
        {"virtualDrives", Area::drives},
        {"hdbDOSMapping", Area::drives},
        {"virtualDriveParameters", Area::drives},
        {"driveActivities", Area::lamps},
        {"statistics", Area::statistics},
        {"logStorage", Area::log},
        {"virtualSerialChannels", Area::channels},
        {"openVirtualSerialChannels", Area::channels},
        {"virtualSerialTCPConnections", Area::channels},
        {"virtualSerialTCPListeners", Area::channels},
        {"pendingVirtualSerialTCPConnections", Area::channels},
        {"virtualWindows", Area::windows},
        {"printerStatus", Area::printer},
        {"printerBackend", Area::printer},
        {"printerOutputPath", Area::printer},
        {"printerOutputError", Area::printer},
        {"printerLastPrintedTo", Area::printer},
        {"midiMonitorStatus", Area::midi},
        {"midiBackend", Area::midi},
        {"lastMIDIErrorMessage", Area::midi},
        {"midiState", Area::midi},
        {"midiStreamMode", Area::midi},
        {"standardMIDIPlayback", Area::midi},
        {"guestCapabilityByte", Area::connection},
        {"validateWithCRC", Area::connection},
        {"fastwriteChannel", Area::connection},
        {"clientRestartRequested", Area::connection},
        {"detailedOpcodeLogging", Area::connection},
        {"nameLength", Area::connection},
        {"tessarineAPIConfig", Area::connection},
    };
    auto found = areas.find(property);
    if (found == areas.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Every sector read announces several fields to every observer, so the answer is remembered by the
// name's address (the engine's names are string literals) next to a copy of the name, and a name
// is looked up by its text only when it is new at that address. Main thread only.
std::optional<Area> areaOf(std::string_view property) {
    struct Remembered {
        const char* address = nullptr;
        std::string name;
        std::optional<Area> area;
    };
    static std::array<Remembered, 128> remembered;
    auto& slot = remembered[(reinterpret_cast<std::uintptr_t>(property.data()) >> 3) % remembered.size()];
    if (slot.address != property.data() || slot.name != property) {
        slot = {property.data(), std::string(property), lookUpArea(property)};
    }
    return slot.area;
}

std::size_t bit(Area area) {
    return static_cast<std::size_t>(area);
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

HostObserver::HostObserver(QObject* parent) : QObject(parent) {}

HostObserver::~HostObserver() = default;

void HostObserver::setHost(TessarineHost* host) {
    subscription_.reset();
    host_ = host;
    if (host_ != nullptr) {
        subscription_ = host_->subscribe([this](std::string_view property) { engineChanged(property); });
    }
    markAll();
}

void HostObserver::markAll() {
    dirty_.set();
    logReset_ = true;
    scheduleFlush();
}

void HostObserver::engineChanged(std::string_view property) {
    auto area = areaOf(property);
    if (!area) {
        return;
    }
    dirty_.set(bit(*area));
    scheduleFlush();
}

void HostObserver::scheduleFlush() {
    if (flushScheduled_) {
        return;
    }
    flushScheduled_ = true;
    QMetaObject::invokeMethod(this, &HostObserver::flush, Qt::QueuedConnection);
}

void HostObserver::flush() {
    flushScheduled_ = false;
    auto dirty = dirty_;
    dirty_.reset();
    // Each signal may run view code that changes the engine again; what it changes is announced
    // in the next turn.
    if (dirty.test(bit(Area::drives))) {
        emit drivesChanged();
    }
    if (dirty.test(bit(Area::lamps))) {
        emit lampsChanged();
    }
    if (dirty.test(bit(Area::statistics))) {
        emit statisticsChanged();
    }
    if (dirty.test(bit(Area::log))) {
        emitLog();
    }
    if (dirty.test(bit(Area::channels))) {
        emit channelsChanged();
    }
    if (dirty.test(bit(Area::windows))) {
        emit windowsChanged();
    }
    if (dirty.test(bit(Area::printer))) {
        emit printerChanged();
    }
    if (dirty.test(bit(Area::midi))) {
        emit midiChanged();
    }
    if (dirty.test(bit(Area::connection))) {
        emit connectionChanged();
    }
}

void HostObserver::emitLog() {
    if (logReset_ || host_ == nullptr || host_->logStream().assignments() != shownAssignments_) {
        resetLog();
        return;
    }
    const CappedText& log = host_->logStream();
    const std::uint64_t appended = log.appendedBytes() - shownAppended_;
    const std::uint64_t trimmed = log.trimmedBytes() - shownTrimmed_;
    std::string_view body(log.text());
    if (log.markerShown()) {
        body.remove_prefix(log.marker().size());
    }
    if (appended > body.size() || trimmed > shownBody_.size()) {
        // More than the cap arrived within one turn: part of it was never shown.
        resetLog();
        return;
    }
    if (appended > 0) {
        emit logAppended(fromUtf8(body.substr(body.size() - appended)));
    }
    if (trimmed > 0) {
        qsizetype replaced = fromUtf8(std::string_view(shownBody_).substr(0, trimmed)).size();
        if (shownMarker_) {
            replaced += trimMarker().size();
        }
        emit logTrimmed(replaced);
    }
    shownAppended_ = log.appendedBytes();
    shownTrimmed_ = log.trimmedBytes();
    shownMarker_ = log.markerShown();
    shownBody_.assign(body);
}

void HostObserver::resetLog() {
    logReset_ = false;
    if (host_ == nullptr) {
        shownMarker_ = false;
        shownBody_.clear();
        emit logReset(QString());
        return;
    }
    const CappedText& log = host_->logStream();
    shownAssignments_ = log.assignments();
    shownAppended_ = log.appendedBytes();
    shownTrimmed_ = log.trimmedBytes();
    shownMarker_ = log.markerShown();
    std::string_view body(log.text());
    if (shownMarker_) {
        body.remove_prefix(log.marker().size());
    }
    shownBody_.assign(body);
    emit logReset(fromUtf8(log.text()));
}

const std::vector<std::shared_ptr<VirtualDrive>>& HostObserver::drives() const {
    static const std::vector<std::shared_ptr<VirtualDrive>> none;
    return host_ ? host_->virtualDrives() : none;
}

std::vector<TessarineDriveActivity> HostObserver::driveActivities() const {
    return host_ ? host_->driveActivities() : std::vector<TessarineDriveActivity>{};
}

TessarineStatistics HostObserver::statistics() const {
    return host_ ? host_->statistics() : TessarineStatistics{};
}

QString HostObserver::logText() const {
    return host_ ? fromUtf8(host_->log()) : QString();
}

QString HostObserver::trimMarker() {
    return fromUtf8(TessarineHost::logTrimMarker);
}

std::vector<TessarineVirtualChannelStatus> HostObserver::channels() const {
    return host_ ? host_->virtualSerialChannels() : std::vector<TessarineVirtualChannelStatus>{};
}

std::vector<TessarineVirtualWindow> HostObserver::windows() const {
    return host_ ? host_->virtualWindows() : std::vector<TessarineVirtualWindow>{};
}

TessarinePrinterStatus HostObserver::printerStatus() const {
    return host_ ? host_->printerStatus() : TessarinePrinterStatus{};
}

TessarineMIDIStatus HostObserver::midiStatus() const {
    return host_ ? host_->midiMonitorStatus() : TessarineMIDIStatus{};
}

bool HostObserver::detailedOpcodeLogging() const {
    return host_ && host_->detailedOpcodeLogging();
}
