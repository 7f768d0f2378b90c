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
// the first change of a turn posts one call that, at the end of the turn, hands the changed areas to
// every observer of the host and lets each emit its signals. Observers hold it by shared pointer and
// register through of(); it lives as long as one of them does.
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

    // Posts the end-of-turn flush unless one is pending.
    void schedule();
    // Hands the areas changed since the last delivery to every observer.
    void deliver();

  private:
    // Takes this dispatcher out of its group, if it is still there.
    void unregister();

    void engineChanged(TessarineHostField field);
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
