/*
 * Turns the change marks that the shared dispatcher leaves in dirty_ into Qt signals, and serves
 * the views' reads from the host. setHost() joins the dispatcher for the group and host and marks
 * every area; each flush then ends in emitPending(), which passes the two text areas to emitters
 * of their own. Those compare the host's streams with the followers kept here, so that views
 * receive differences rather than whole texts.
 */
#include "Drivers/HostObserver.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "Drivers/HostObserverDispatcher.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

using Area = HostObserver::Area;

std::size_t bit(Area area) {
    return static_cast<std::size_t>(area);
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Group is defined only in the dispatcher's header, so groups are made here for callers that see
// just its declaration.
std::shared_ptr<HostObserver::Group> HostObserver::makeGroup() {
    return std::make_shared<Group>();
}

HostObserver::HostObserver(QObject* parent) : HostObserver(makeGroup(), parent) {}

// A null group becomes a private one, because Dispatcher::of() looks the host up in it. There is
// no dispatcher until setHost() is called.
HostObserver::HostObserver(std::shared_ptr<Group> group, QObject* parent)
    : QObject(parent), group_(group ? std::move(group) : makeGroup()) {}

// The dispatcher keeps plain pointers to its observers, so this one must leave the list before it
// is gone, even in the middle of a flush.
HostObserver::~HostObserver() {
    if (dispatcher_) {
        dispatcher_->remove(this);
    }
}

void HostObserver::setHost(TessarineHost* host) {
    if (dispatcher_) {
        dispatcher_->remove(this);
    }
    host_ = host;
    // The followers describe the old host's windows; without them the new host's texts are
    // followed from the start.
    windowTexts_.clear();
    dispatcher_ = Dispatcher::of(group_, host_);
    dispatcher_->add(this);
    markAll();
}

// Needs dispatcher_, so setHost() calls it after joining one. It marks this observer alone: others
// on the same host are not announced again.
void HostObserver::markAll() {
    dirty_.set();
    logReset_ = true;
    dispatcher_->schedule();
}

void HostObserver::flush() {
    if (dispatcher_) {
        // The turn's changes go to every observer of the host, so the others still hear them at
        // the end of the turn and this one does not hear them twice.
        dispatcher_->deliver();
    }
    emitPending();
}

void HostObserver::emitPending() {
    auto dirty = dirty_;
    // Cleared before the first signal, so that marks set by a slot survive. A slot that calls
    // setHost(), for example, sets every bit again, and those wait for the flush it schedules.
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
    if (dirty.test(bit(Area::windowTexts))) {
        emitWindowTexts();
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
    if (logReset_ || host_ == nullptr) {
        resetLog();
        return;
    }
    // The log only grows at its end and is cut at its front: it has nothing erased.
    TextStreamChange change = logFollower_.follow(host_->logStream());
    if (change.reset) {
        emit logReset(*change.reset);
        return;
    }
    // The new text goes out before the trim, so a view must count the trimmed units on text that
    // already includes it.
    if (!change.appended.isEmpty()) {
        emit logAppended(change.appended);
    }
    if (change.trimmed > 0) {
        emit logTrimmed(change.trimmed);
    }
}

void HostObserver::resetLog() {
    // Cleared before emitting: a slot that re-targets the observer sets it again, and that request
    // must not be lost.
    logReset_ = false;
    logFollower_ = TextStreamFollower();
    if (host_ == nullptr) {
        emit logReset(QString());
        return;
    }
    // Relies on a new follower reporting the whole text as a reset on its first call.
    emit logReset(*logFollower_.follow(host_->logStream()).reset);
}

void HostObserver::emitWindowTexts() {
    if (host_ == nullptr) {
        return;
    }
    // Covers the 15 channels 0x81 to 0x8F; the host is tested again on each round because a slot
    // may have set it to null.
    for (quint8 channel = 0x81; channel <= 0x8F && host_ != nullptr; ++channel) {
        // A view's slot may re-target the observer: the loop then goes on with the new host.
        const CappedText* stream = host_->virtualSerial().virtualWindowTextStream(channel);
        if (stream == nullptr) {
            continue;
        }
        TextStreamChange change = windowTexts_[channel].follow(*stream);
        if (change.reset) {
            emit windowTextReset(channel, *change.reset);
            continue;
        }
        // The order matters to views: with "abcdef" shown, trimmed 2, erased 1 and appended "xy"
        // give "cdef", "cde" and then "cdexy".
        if (change.trimmed > 0) {
            emit windowTextTrimmed(channel, change.trimmed);
        }
        if (change.erased > 0) {
            emit windowTextErased(channel, change.erased);
        }
        if (!change.appended.isEmpty()) {
            emit windowTextAppended(channel, change.appended);
        }
    }
}

std::vector<TessarineDriveActivity> HostObserver::driveActivities() const {
    return host_ ? host_->driveActivities() : std::vector<TessarineDriveActivity>{};
}

TessarineStatistics HostObserver::statistics() const {
    return host_ ? host_->statistics() : TessarineStatistics{};
}

// Read from the host at the time of the call, so it can already hold text whose logAppended is
// still pending.
QString HostObserver::logText() const {
    return host_ ? fromUtf8(host_->log()) : QString();
}

QString HostObserver::operationName(quint8 code) {
    return QString::fromStdString(TessarineHost::opCodeDisplayName(code));
}

QString HostObserver::statusName(quint8 code) {
    return QString::fromStdString(TessarineHost::statusCodeDisplayName(code));
}

QString HostObserver::trimMarker() {
    return fromUtf8(TessarineHost::logTrimMarker);
}

std::vector<TessarineVirtualChannelStatus> HostObserver::channels() const {
    return host_ ? host_->virtualSerial().virtualSerialChannels()
                 : std::vector<TessarineVirtualChannelStatus>{};
}

std::vector<TessarineVirtualWindow> HostObserver::windows() const {
    return host_ ? host_->virtualSerial().virtualWindows() : std::vector<TessarineVirtualWindow>{};
}

// Looks up without creating a follower, so asking about a channel that was not announced leaves no
// entry behind.
QString HostObserver::windowText(quint8 channel) const {
    auto found = windowTexts_.find(channel);
    return found == windowTexts_.end() ? QString() : found->second.text();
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
