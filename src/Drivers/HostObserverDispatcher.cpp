#include "Drivers/HostObserverDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "Model/Engine/TessarineHost.h"

namespace {

using Area = HostObserver::Area;

// The area whose views show a field; none for the engine's internal bookkeeping. Every field is
// listed, so that a new one does not compile here without a decision.
std::optional<Area> areaOf(TessarineHost::Field field) {
    using Field = TessarineHost::Field;
    switch (field) {
    case Field::virtualDrives:
    case Field::hdbDOSMapping:
        return Area::drives;
    case Field::driveActivities:
        return Area::lamps;
    case Field::statistics:
        return Area::statistics;
    case Field::log:
        return Area::log;
    case Field::virtualSerialChannels:
    case Field::openVirtualSerialChannels:
    case Field::virtualSerialTCPConnections:
    case Field::virtualSerialTCPListeners:
    case Field::pendingVirtualSerialTCPConnections:
        return Area::channels;
    case Field::virtualWindows:
        return Area::windows;
    case Field::virtualWindowText:
        return Area::windowTexts;
    case Field::printerStatus:
    case Field::printerBackend:
    case Field::printerOutputPath:
    case Field::printerOutputError:
    case Field::printerLastPrintedTo:
        return Area::printer;
    case Field::midiMonitorStatus:
    case Field::midiBackend:
    case Field::lastMIDIErrorMessage:
    case Field::midiState:
    case Field::midiStreamMode:
    case Field::standardMIDIPlayback:
        return Area::midi;
    case Field::detailedOpcodeLogging:
    case Field::guestCapabilityByte:
    case Field::validateWithCRC:
    case Field::fastwriteChannel:
    case Field::clientRestartRequested:
        return Area::connection;
    case Field::delegate:
    case Field::rfmRootPath:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// The end of the current event-loop turn for the dispatchers of every group: the first one that
// asks in a turn posts one call, which flushes each dispatcher that asked, in the order they asked.
// Each posted call wakes the event loop (a write to its wake-up descriptor); with a call per
// dispatcher, sessions and observers of one host that each had a dispatcher made a turn cost that
// many. Main thread only, like the dispatchers.
class HostObserver::Dispatcher::EndOfTurn {
  public:
    static EndOfTurn& shared() {
        static EndOfTurn endOfTurn;
        return endOfTurn;
    }

    void request(std::weak_ptr<Dispatcher> dispatcher) {
        waiting_.push_back(std::move(dispatcher));
        if (context_.isNull()) {
            // The first request, or the application that held the context (and dropped its call)
            // is gone: the waiting dispatchers are flushed by the next call posted.
            context_ = new QObject(QCoreApplication::instance());
            posted_ = false;
        }
        if (!posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(
                context_, [this] { run(); }, Qt::QueuedConnection);
        }
    }

  private:
    void run() {
        posted_ = false;
        // Taken whole: what a flush makes dispatchers ask for waits for the next turn, and a view's
        // slot that runs a nested event loop may run the next call meanwhile.
        const std::vector<std::weak_ptr<Dispatcher>> due = std::exchange(waiting_, {});
        for (const auto& waiting : due) {
            if (const auto dispatcher = waiting.lock()) {
                dispatcher->flushAll();
            }
        }
    }

    std::vector<std::weak_ptr<Dispatcher>> waiting_;
    // Owned by the application, so that it goes before Qt does.
    QPointer<QObject> context_;
    bool posted_ = false;
};

std::shared_ptr<HostObserver::Dispatcher> HostObserver::Dispatcher::of(const std::shared_ptr<Group>& group,
                                                                       TessarineHost* host) {
    auto found = group->byHost.find(host);
    if (found != group->byHost.end()) {
        return found->second->shared_from_this();
    }
    auto made = std::make_shared<Dispatcher>(group, host);
    group->byHost.emplace(host, made.get());
    return made;
}

HostObserver::Dispatcher::Dispatcher(std::shared_ptr<Group> group, TessarineHost* host)
    : group_(std::move(group)), host_(host) {
    if (host_ != nullptr) {
        subscription_ = host_->subscribe([this](TessarineHost::Field field) { engineChanged(field); });
    }
}

HostObserver::Dispatcher::~Dispatcher() {
    unregister();
}

void HostObserver::Dispatcher::unregister() {
    auto found = group_->byHost.find(host_);
    if (found != group_->byHost.end() && found->second == this) {
        group_->byHost.erase(found);
    }
}

void HostObserver::Dispatcher::add(HostObserver* observer) {
    observers_.push_back(observer);
}

void HostObserver::Dispatcher::remove(HostObserver* observer) {
    auto found = std::find(observers_.begin(), observers_.end(), observer);
    if (found == observers_.end()) {
        return;
    }
    if (flushing_ > 0) {
        *found = nullptr;
    } else {
        observers_.erase(found);
    }
    // Without observers it is no longer the host's, even while a running flush keeps it: the host
    // may be destroyed meanwhile and another one made at its address.
    if (std::all_of(observers_.begin(), observers_.end(),
                    [](HostObserver* kept) { return kept == nullptr; })) {
        unregister();
    }
}

void HostObserver::Dispatcher::engineChanged(TessarineHost::Field field) {
    auto area = areaOf(field);
    if (!area) {
        return;
    }
    changed_.set(static_cast<std::size_t>(*area));
    schedule();
}

void HostObserver::Dispatcher::schedule() {
    if (scheduled_) {
        return;
    }
    scheduled_ = true;
    // Held weakly: when its last observer goes before the turn ends, nothing is flushed.
    EndOfTurn::shared().request(weak_from_this());
}

void HostObserver::Dispatcher::deliver() {
    if (changed_.none()) {
        return;
    }
    for (HostObserver* observer : observers_) {
        if (observer != nullptr) {
            observer->dirty_ |= changed_;
        }
    }
    changed_.reset();
}

void HostObserver::Dispatcher::flushAll() {
    scheduled_ = false;
    deliver();
    // A view's slot may destroy or re-target observers (even the last one, which destroys this
    // dispatcher) and make new ones: those made now are announced in the next turn.
    const auto keep = shared_from_this();
    ++flushing_;
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (HostObserver* observer = observers_[i]) {
            observer->emitPending();
        }
    }
    if (--flushing_ == 0) {
        std::erase(observers_, nullptr);
    }
}
