#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <vector>

#include "Drivers/HostObserver.h"
#include "common/Observable.h"

// The dispatchers of one group of observers (a session's), by host; each removes itself when its last
// observer lets go. Main thread only.
class HostObserver::Group {
  public:
    std::map<TessarineHost*, Dispatcher*> byHost;
};

// The one listener of a host for all the HostObservers of that host in one group. A host's
// notification costs the same whatever the number of observers: it marks the changed area once, and
// the first change of a turn asks for one call that, at the end of the turn, hands the changed areas
// to every observer of the host and lets each emit its signals. The dispatchers of every group ask
// one poster, so a turn costs the event loop one wake-up however many dispatchers had changes. Observers hold
// it by shared pointer and register through of(); it lives as long as one of them does.
class HostObserver::Dispatcher final : public QObject, public std::enable_shared_from_this<Dispatcher> {
  public:
    // The dispatcher of host in the group, made on first use (null host: one that hears nothing,
    // for observers without a host).
    static std::shared_ptr<Dispatcher> of(const std::shared_ptr<Group>& group, TessarineHost* host);

    Dispatcher(std::shared_ptr<Group> group, TessarineHost* host);
    ~Dispatcher() override;

    void add(HostObserver* observer);
    // May be called while a flush runs (a view's slot destroying or re-targeting an observer): the
    // observer is then skipped.
    void remove(HostObserver* observer);

    // Asks for the end-of-turn flush unless it was asked for already.
    void schedule();
    // Hands the areas changed since the last delivery to every observer.
    void deliver();

  private:
    // The one poster of the end-of-turn flushes of every dispatcher.
    class EndOfTurn;

    // Takes this dispatcher out of its group, if it is still there.
    void unregister();

    void engineChanged(TessarineHostField field);
    // The end-of-turn flush: delivers and lets every observer emit its signals.
    void flushAll();

    std::shared_ptr<Group> group_;
    TessarineHost* host_ = nullptr;
    common::Observable<TessarineHostField>::Subscription subscription_;
    // In registration order; a removed observer is null while a flush walks the list.
    std::vector<HostObserver*> observers_;
    Areas changed_;
    bool scheduled_ = false;
    int flushing_ = 0;
};
