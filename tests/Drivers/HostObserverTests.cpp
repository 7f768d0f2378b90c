#include <gtest/gtest.h>

#include <QSignalSpy>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "Drivers/HostObserver.h"
#include "HostTestSupport.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "QtTestApplication.h"

namespace {

// Every area signal of an observer, counted.
struct AreaSpies {
    explicit AreaSpies(HostObserver& observer)
        : drives(&observer, &HostObserver::drivesChanged), lamps(&observer, &HostObserver::lampsChanged),
          statistics(&observer, &HostObserver::statisticsChanged),
          appended(&observer, &HostObserver::logAppended), trimmed(&observer, &HostObserver::logTrimmed),
          reset(&observer, &HostObserver::logReset), channels(&observer, &HostObserver::channelsChanged),
          windows(&observer, &HostObserver::windowsChanged),
          printer(&observer, &HostObserver::printerChanged), midi(&observer, &HostObserver::midiChanged),
          connection(&observer, &HostObserver::connectionChanged) {}

    // Signal counts in declaration order.
    std::vector<qsizetype> counts() const {
        return {drives.count(),  lamps.count(), statistics.count(), appended.count(),
                trimmed.count(), reset.count(), channels.count(),   windows.count(),
                printer.count(), midi.count(),  connection.count()};
    }
    void clear() {
        for (QSignalSpy* spy : {&drives, &lamps, &statistics, &appended, &trimmed, &reset, &channels,
                                &windows, &printer, &midi, &connection}) {
            spy->clear();
        }
    }

    QSignalSpy drives, lamps, statistics, appended, trimmed, reset, channels, windows, printer, midi,
        connection;
};

// A host that is destroyed and made again at the same address, as the allocator often does.
struct HostAtOneAddress {
    HostFixture fixture;
    alignas(TessarineHost) std::array<std::byte, sizeof(TessarineHost)> storage;
    TessarineHost* host = make();

    ~HostAtOneAddress() { host->~TessarineHost(); }
    TessarineHost* make() {
        return new (storage.data()) TessarineHost(fixture.environment(), &fixture.delegate);
    }
    void remake() {
        host->~TessarineHost();
        host = make();
    }
};

void endTurn() {
    QCoreApplication::sendPostedEvents();
}

} // namespace

TEST(HostObserver, ManyChangesInOneTurnGiveOneSignalPerArea) {
    qtTestApplication();
    HostFixture t;
    HostObserver observer;
    observer.setHost(t.host.get());
    AreaSpies spies(observer);
    endTurn();
    spies.clear();

    QString expected;
    for (int i = 0; i < 1000; ++i) {
        t.host->appendLogLine("line " + std::to_string(i));
        expected += QStringLiteral("line %1\n").arg(i);
        TessarineStatistics counted;
        counted.readCount = i + 1;
        t.host->setStatistics(counted);
        t.host->setDetailedOpcodeLogging(i % 2 == 0);
    }
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "nothing before the turn ends";
    endTurn();
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(spies.appended.at(0).at(0).toString(), expected);
    EXPECT_EQ(observer.statistics().readCount, 1000);

    endTurn();
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1}))
        << "no change, no signal";
}

TEST(HostObserver, RetargetingRefreshesEveryAreaOnce) {
    qtTestApplication();
    HostFixture serial;
    HostFixture tcp;
    serial.host->appendLogLine("serial");
    tcp.host->appendLogLine("tcp");
    HostObserver observer;
    observer.setHost(serial.host.get());
    AreaSpies spies(observer);
    endTurn();
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(spies.reset.at(0).at(0).toString(), QStringLiteral("serial\n"));

    spies.clear();
    observer.setHost(tcp.host.get());
    serial.host->appendLogLine("not heard");
    endTurn();
    EXPECT_EQ(spies.counts(), (std::vector<qsizetype>{1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(spies.reset.at(0).at(0).toString(), QStringLiteral("tcp\n"));
    EXPECT_EQ(observer.logText(), QStringLiteral("tcp\n"));
}

TEST(HostObserver, AViewClosedMidBurstGetsNothingAfter) {
    qtTestApplication();
    HostFixture t;
    HostObserver observer;
    observer.setHost(t.host.get());
    endTurn();

    int calls = 0;
    auto view = std::make_unique<QObject>();
    QObject::connect(&observer, &HostObserver::logAppended, view.get(), [&] { ++calls; });
    t.host->appendLogLine("before close");
    view.reset();
    t.host->appendLogLine("after close");
    endTurn();
    EXPECT_EQ(calls, 0);

    // An observer destroyed with a flush pending and changes after it are harmless.
    auto gone = std::make_unique<HostObserver>();
    gone->setHost(t.host.get());
    t.host->appendLogLine("pending");
    gone.reset();
    t.host->appendLogLine("nobody listens");
    endTurn();
}

// Several observers of one host share its turn: each hears a change once, when the turn ends; one
// that flushes early does not hear it again, and the others still hear it at the end of the turn.
TEST(HostObserver, ObserversOfOneHostEachHearATurnOnce) {
    qtTestApplication();
    HostFixture first;
    HostFixture second;
    const auto group = HostObserver::makeGroup();
    std::array<std::unique_ptr<HostObserver>, 4> observers; // three on the first host, the last on the second
    std::array<int, 4> heard{};
    for (std::size_t i = 0; i < observers.size(); ++i) {
        observers[i] = std::make_unique<HostObserver>(group);
        observers[i]->setHost(i < 3 ? first.host.get() : second.host.get());
        QObject::connect(observers[i].get(), &HostObserver::statisticsChanged, [&heard, i] { ++heard[i]; });
    }
    endTurn();
    EXPECT_EQ(heard, (std::array<int, 4>{1, 1, 1, 1})) << "each observer's first refresh";

    int reads = 0;
    const auto read = [&reads](HostFixture& fixture) {
        TessarineStatistics counted;
        counted.readCount = ++reads;
        fixture.host->setStatistics(counted);
    };
    struct Turn {
        const char* what;
        std::function<void()> change;
        std::array<int, 4> beforeTheTurnEnds;
        std::array<int, 4> afterIt;
    };
    const Turn turns[] = {
        {"nothing changes", [] {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"the first host changes", [&] { read(first); }, {0, 0, 0, 0}, {1, 1, 1, 0}},
        {"both hosts change, twice",
         [&] { read(first), read(second), read(first), read(second); },
         {0, 0, 0, 0},
         {1, 1, 1, 1}},
        {"one observer flushes early",
         [&] {
             read(first);
             observers[1]->flush();
             read(second);
         },
         {0, 1, 0, 0},
         {1, 1, 1, 1}},
        {"a change after an early flush",
         [&] {
             read(first);
             observers[0]->flush();
             read(first);
         },
         {1, 0, 0, 0},
         {2, 1, 1, 0}},
        {"an observer moves to the second host while the first changes",
         [&] {
             read(first);
             observers[2]->setHost(second.host.get());
         },
         {0, 0, 0, 0},
         {1, 1, 1, 0}},
        {"after the move", [&] { read(second); }, {0, 0, 0, 0}, {0, 0, 1, 1}},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        heard = {};
        turn.change();
        EXPECT_EQ(heard, turn.beforeTheTurnEnds);
        endTurn();
        EXPECT_EQ(heard, turn.afterIt);
    }
}

// Each posted call wakes the event loop, so the observers of every session are flushed by one call
// a turn: what a session's hosts changed is announced with the first session's, ahead of work posted
// after that first change. An observer gone before the turn ends hears nothing and holds up nobody.
TEST(HostObserver, TheObserversOfEverySessionAreFlushedByOneCallATurn) {
    qtTestApplication();
    std::array<HostFixture, 3> hosts;
    std::array<std::unique_ptr<HostObserver>, 3> observers; // one session each
    std::vector<std::string> heard;
    for (std::size_t i = 0; i < observers.size(); ++i) {
        observers[i] = std::make_unique<HostObserver>(HostObserver::makeGroup());
        observers[i]->setHost(hosts[i].host.get());
        QObject::connect(observers[i].get(), &HostObserver::statisticsChanged,
                         [&heard, i] { heard.push_back("session " + std::to_string(i)); });
    }
    endTurn();
    heard.clear();

    const auto read = [](HostFixture& fixture) {
        TessarineStatistics counted;
        counted.readCount = fixture.host->statistics().readCount + 1;
        fixture.host->setStatistics(counted);
    };
    QObject context;
    read(hosts[0]);
    QMetaObject::invokeMethod(
        &context, [&heard] { heard.push_back("posted after"); }, Qt::QueuedConnection);
    read(hosts[1]);
    read(hosts[2]);
    observers[1].reset();
    endTurn();
    EXPECT_EQ(heard, (std::vector<std::string>{"session 0", "session 2", "posted after"}));
}

// A view's slot run by the shared flush may destroy, re-target or make observers of the same host.
TEST(HostObserver, ASlotMayDestroyOrMakeObserversDuringTheSharedFlush) {
    qtTestApplication();
    HostFixture first;
    HostFixture second;
    std::map<std::string, int> heard;
    std::vector<std::unique_ptr<HostObserver>> kept;
    const auto group = HostObserver::makeGroup();
    const auto make = [&](const std::string& name, TessarineHost& host) {
        auto observer = std::make_unique<HostObserver>(group);
        observer->setHost(&host);
        QObject::connect(observer.get(), &HostObserver::statisticsChanged, [&heard, name] { ++heard[name]; });
        return observer;
    };
    auto acting = make("acting", *first.host);
    auto destroyed = make("destroyed", *first.host);
    auto moved = make("moved", *first.host);
    std::unique_ptr<HostObserver> made;
    endTurn();
    heard.clear();

    QObject::connect(acting.get(), &HostObserver::statisticsChanged, [&] {
        destroyed.reset();
        moved->setHost(second.host.get());
        made = make("made", *first.host);
    });
    first.host->setStatistics(TessarineStatistics{.readCount = 1});
    endTurn();
    // Those destroyed or moved before their turn came hear nothing of it; the moved one and the new
    // one get their first refresh in the next turn, the moved one from its new host.
    EXPECT_EQ(heard, (std::map<std::string, int>{{"acting", 1}}));
    endTurn();
    EXPECT_EQ(heard, (std::map<std::string, int>{{"acting", 1}, {"made", 1}, {"moved", 1}}));
    EXPECT_EQ(moved->statistics().readCount, 0);

    // The only observer of a host, destroyed with the host's flush pending: nothing is left behind,
    // and a new observer of that host hears its changes.
    second.host->setStatistics(TessarineStatistics{.readCount = 2});
    moved.reset();
    endTurn();
    auto again = make("again", *second.host);
    endTurn();
    second.host->setStatistics(TessarineStatistics{.readCount = 3});
    endTurn();
    EXPECT_EQ(heard["again"], 2);
    EXPECT_EQ(again->statistics().readCount, 3);
}

// A slot run by the shared flush may move the last observer of a host away and destroy that host; a
// host made afterwards at the same address (as the allocator often does) is heard like any other.
TEST(HostObserver, AHostDestroyedDuringTheSharedFlushLeavesNothingBehindAtItsAddress) {
    qtTestApplication();
    HostAtOneAddress place;
    HostObserver observer;
    observer.setHost(place.host);
    endTurn();

    bool replaced = false;
    QObject::connect(&observer, &HostObserver::statisticsChanged, [&] {
        if (replaced) {
            return;
        }
        replaced = true;
        observer.setHost(nullptr);
        place.remake();
        observer.setHost(place.host);
    });
    place.host->setStatistics(TessarineStatistics{.readCount = 1});
    endTurn();
    ASSERT_TRUE(replaced);
    endTurn();

    int heard = 0;
    QObject::connect(&observer, &HostObserver::statisticsChanged, [&heard] { ++heard; });
    place.host->setStatistics(TessarineStatistics{.readCount = 2});
    endTurn();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(observer.statistics().readCount, 2);
    observer.setHost(nullptr);
}

// Each session's observers have listeners of their own: an observer left on a host destroyed under
// it (its session going away) never keeps another session's observer of a new host made at the same
// address from hearing that host.
TEST(HostObserver, ObserversOfAnotherGroupNeverJoinItsListeners) {
    qtTestApplication();
    HostAtOneAddress place;
    HostObserver stale;
    stale.setHost(place.host);
    endTurn();
    place.remake();

    HostObserver fresh;
    fresh.setHost(place.host);
    endTurn();
    int heard = 0;
    QObject::connect(&fresh, &HostObserver::statisticsChanged, [&heard] { ++heard; });
    place.host->setStatistics(TessarineStatistics{.readCount = 1});
    endTurn();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(fresh.statistics().readCount, 1);
    fresh.setHost(nullptr);
    stale.setHost(nullptr);
}

// A view that applies the log signals to its own copy always shows the host's log, across turns
// that fill it, trim it, and set it as a whole.
TEST(HostObserver, LogSignalsRebuildTheHostsLog) {
    qtTestApplication();
    HostFixture t;
    HostObserver observer;
    QString shown;
    std::vector<char> events;
    QObject::connect(&observer, &HostObserver::logAppended, [&](const QString& text) {
        shown += text;
        events.push_back('a');
    });
    QObject::connect(&observer, &HostObserver::logTrimmed, [&](qsizetype replaced) {
        shown.replace(0, replaced, HostObserver::trimMarker());
        events.push_back('t');
    });
    QObject::connect(&observer, &HostObserver::logReset, [&](const QString& text) {
        shown = text;
        events.push_back('r');
    });
    observer.setHost(t.host.get());
    endTurn();

    const std::vector<int> linesPerTurn = {100, 300, 1, 250, 2, 0, 40};
    int line = 0;
    for (int count : linesPerTurn) {
        for (int i = 0; i < count; ++i, ++line) {
            // Two-byte characters make byte and UTF-16 offsets differ.
            t.host->appendLogLine("line " + std::to_string(line) + " \xC3\xA9\xC3\xA9 " +
                                  std::string(line % 90, 'x'));
        }
        endTurn();
        ASSERT_EQ(shown, observer.logText()) << "after " << line << " lines";
    }
    t.host->setLog("OP_RESET\n");
    endTurn();
    EXPECT_EQ(shown, QStringLiteral("OP_RESET\n"));
    // The first turn's reset, appends, then appends with trims once full, and the final reset.
    EXPECT_EQ(events.front(), 'r');
    EXPECT_EQ(events.back(), 'r');
    EXPECT_NE(std::count(events.begin(), events.end(), 't'), 0);
}

// A view that applies the window text signals to its own copies always shows the host's window
// texts, across turns that fill and trim them, erase with backspaces, clear them, overflow the cap
// within one turn, and reset the guest session; text output alone does not announce the window list.
TEST(HostObserver, WindowTextSignalsRebuildTheHostsWindowTexts) {
    qtTestApplication();
    HostFixture t;
    HostObserver observer;
    std::map<quint8, QString> shown;
    std::string events;
    QObject::connect(&observer, &HostObserver::windowTextAppended, [&](quint8 channel, const QString& text) {
        shown[channel] += text;
        events += 'a';
    });
    QObject::connect(&observer, &HostObserver::windowTextTrimmed, [&](quint8 channel, qsizetype removed) {
        ASSERT_LE(removed, shown[channel].size());
        shown[channel].remove(0, removed);
        events += 't';
    });
    QObject::connect(&observer, &HostObserver::windowTextErased, [&](quint8 channel, qsizetype removed) {
        ASSERT_LE(removed, shown[channel].size());
        shown[channel].chop(removed);
        events += 'e';
    });
    QObject::connect(&observer, &HostObserver::windowTextReset, [&](quint8 channel, const QString& text) {
        shown[channel] = text;
        events += 'r';
    });
    QSignalSpy windows(&observer, &HostObserver::windowsChanged);
    observer.setHost(t.host.get());
    endTurn();

    const auto output = [&](quint8 channel, const std::string& text, int times) {
        for (int i = 0; i < times; ++i) {
            t.host->virtualSerial().appendVirtualWindowOutput(
                ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), channel);
        }
    };
    struct Turn {
        const char* what;
        std::function<void()> change;
        bool listChanges;
    };
    const Turn turns[] = {
        {"first lines", [&] { output(0x81, "line of output\r", 200); }, true},
        {"past the cap", [&] { output(0x81, "more output, longer line\r", 400); }, false},
        {"another window", [&] { output(0x83, "OS9: ", 1); }, true},
        {"typing with corrections",
         [&] {
             output(0x81, "dri\b\bir\r", 40);
             output(0x83, "x", 5);
             output(0x83, "\b", 8);
             output(0x83, "y", 1);
         },
         false},
        {"backspaces only", [&] { output(0x81, "\b", 30); }, false},
        {"erased and retyped on a full window",
         [&] {
             output(0x81, "\b", 10);
             output(0x81, "retyped\r", 10);
         },
         false},
        {"a byte at a time", [&] { output(0x81, "z", 500); }, false},
        {"clear screen and new text",
         [&] {
             output(0x83,
                    "\x0C"
                    "READY\r",
                    1);
         },
         false},
        {"more than the cap in one turn", [&] { output(0x81, std::string(13000, 'q'), 1); }, false},
        {"cleared by the user", [&] { t.host->virtualSerial().clearVirtualWindow(0x81); }, false},
        {"session reset, then output",
         [&] {
             t.host->resetGuestSessionState();
             output(0x83, "again\r", 3);
         },
         true},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.what);
        windows.clear();
        turn.change();
        endTurn();
        for (quint8 channel = 0x81; channel <= 0x8F; ++channel) {
            const QString host = QString::fromStdString(t.host->virtualSerial().virtualWindowText(channel));
            ASSERT_EQ(shown[channel], host) << int(channel);
            ASSERT_EQ(observer.windowText(channel), host) << int(channel);
        }
        EXPECT_EQ(windows.count(), turn.listChanges ? 1 : 0);
    }
    // Per turn: r | ta | r | ta ea | e | tea | ta | r | r | r | r (new windows, a clear screen, the
    // overflow, the user's clear and the session reset give resets).
    EXPECT_EQ(events, "rtartaeaeteatarrrr");
}
