#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "Drivers/HostObserver.h"
#include "HostTestSupport.h"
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
        t.host->statistics.mutate([&](TessarineStatistics& s) { s.readCount = i + 1; });
        t.host->detailedOpcodeLogging.set(i % 2 == 0);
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
