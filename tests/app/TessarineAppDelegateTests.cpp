/*
 * Drives the quit, launch and signal paths of the application delegate, and the main window's
 * close guard, with the session's close replaced by a gate. A test starts a close, runs the event
 * loop so that the close is waiting, sets the answer and opens the gate. The fixture's seams only
 * count calls or return flags, so the counters tell how often each outside step ran, and the
 * signal spies tell what the delegate or guard answered.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorosignal.h>

#include "AppTestApplication.h"
#include "app/MainWindowCloseGuard.h"
#include "app/TessarineAppDelegate.h"

namespace {

// A session close that waits until the test opens the gate, then answers what the test set.
class Gate : public QObject {
    Q_OBJECT
  public:
    int calls = 0;
    bool answer = true;
    // When false, close() answers without suspending, so the gate need not be opened.
    bool waits = true;

    QCoro::Task<bool> close() {
        ++calls;
        if (waits) {
            // Only a close already waiting here is woken: a signal emitted earlier is not
            // remembered, so open() must come after the close has started.
            co_await qCoro(this, &Gate::opened);
        }
        // Read after the wait, so a test can still choose the answer while the close is pending.
        co_return answer;
    }
    void open() { emit opened(); }

  signals:
    void opened();
};

struct Fixture {
    Fixture() { appTestApplication(); }

    Gate workspace;
    int editorChecks = 0;
    bool editorOpen = false;
    int mainWindowShown = 0;
    int launchChecks = 0;
    int received = 0;
    int stopped = 0;
    bool windowVisible = false;

    // The lambdas capture this fixture, so it must outlive the delegate; each test declares it
    // first.
    TessarineAppDelegate::Seams seams() {
        TessarineAppDelegate::Seams s;
        s.startReceiving = [this] { ++received; };
        s.stopReceiving = [this] { ++stopped; };
        s.scheduleLaunchCheck = [this] { ++launchChecks; };
        s.editorAllowsQuit = [this] {
            ++editorChecks;
            return !editorOpen;
        };
        s.anyWindowVisible = [this] { return windowVisible; };
        s.showMainWindow = [this] { ++mainWindowShown; };
        return s;
    }
};

using Reply = TessarineAppDelegate::TerminateReply;

} // namespace

TEST(TessarineAppDelegate, QuitIsRefusedWhileTheEditorIsOpenWithoutTouchingTheSession) {
    Fixture f;
    TessarineAppDelegate delegate(f.seams());
    delegate.setWorkspace(&f.workspace, [&] { return f.workspace.close(); });
    f.editorOpen = true;
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::cancel);
    // Gives a close wrongly put off to a later turn the chance to run, so the zero below covers
    // that too.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.workspace.calls, 0);
    EXPECT_FALSE(delegate.isPreparingToQuit());
}

TEST(TessarineAppDelegate, ASecondQuitWhileTheFirstWaitsGetsOneReply) {
    Fixture f;
    TessarineAppDelegate delegate(f.seams());
    delegate.setWorkspace(&f.workspace, [&] { return f.workspace.close(); });
    QSignalSpy replies(&delegate, &TessarineAppDelegate::terminateReply);
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::later);
    QCoreApplication::processEvents();
    // This quit joins the one still waiting: the close and the editor check both stay at one call.
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::later);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.workspace.calls, 1);
    EXPECT_EQ(f.editorChecks, 1);
    f.workspace.answer = false;
    f.workspace.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() > 0; }));
    // One more turn, so that a second reply queued for the joined quit would be counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(replies.count(), 1);
    EXPECT_FALSE(replies[0][0].toBool());

    // Refused: the next quit runs the whole protocol again.
    f.workspace.waits = false;
    f.workspace.answer = true;
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::later);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replies.count() == 2; }));
    EXPECT_TRUE(replies[1][0].toBool());
    EXPECT_EQ(f.editorChecks, 2);
    EXPECT_EQ(f.workspace.calls, 2);
}

TEST(TessarineAppDelegate, QuitBeforeAnySessionEndsAtOnce) {
    Fixture f;
    TessarineAppDelegate delegate(f.seams());
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::now);
    auto* owner = new QObject;
    // The owner stands for the session's lifetime: once it is deleted, the quit answers at once
    // and the close function given with it no longer matters.
    delegate.setWorkspace(owner, [&] { return f.workspace.close(); });
    delete owner; // held weakly
    EXPECT_EQ(delegate.applicationShouldTerminate(), Reply::now);
    delegate.applicationWillTerminate();
    EXPECT_EQ(f.stopped, 1);
}

TEST(TessarineAppDelegate, LaunchStartsReceivingThenShowsTheMainWindowUnlessOneIsVisible) {
    for (bool visible : {false, true}) {
        Fixture f;
        f.windowVisible = visible;
        TessarineAppDelegate delegate(f.seams());
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(f.received, 1);
        EXPECT_EQ(f.mainWindowShown, 0) << "not before a later turn";
        QCoreApplication::processEvents();
        EXPECT_EQ(f.mainWindowShown, visible ? 0 : 1);
        EXPECT_EQ(f.launchChecks, 1);
        EXPECT_FALSE(delegate.applicationShouldHandleReopen());
        // A reopen shows the main window even when one is visible, so the count goes from 0 to 1
        // with a visible window and from 1 to 2 without.
        EXPECT_EQ(f.mainWindowShown, visible ? 1 : 2);
    }
}

// A signal keeps the recovery copies before anything else, whatever the editor or the session
// says, and ends once the rest of the ending finished, its wait ran out or a second signal came;
// the copies' exit status is the program's.
TEST(TessarineAppDelegate, ASignalKeepsTheCopiesFirstAndEndsOnceTheRestIsDoneOrCutShort) {
    enum class End { restFinished, waitRanOut, secondSignal };
    for (End end : {End::restFinished, End::waitRanOut, End::secondSignal}) {
        Fixture f;
        f.editorOpen = true; // a signal does not ask the editor
        // The gate is never opened in this test. With waits false the rest finishes by itself; in
        // the other two cases it hangs, so only the deadline or the second signal can end it.
        f.workspace.waits = end != End::restFinished;
        int kept = 0;
        int finishing = 0;
        TessarineAppDelegate::Seams seams = f.seams();
        seams.keepForSignal = [&] {
            ++kept;
            return 3;
        };
        seams.finishForSignal = [&]() -> QCoro::Task<> {
            ++finishing;
            // The coroutine takes the gate as a parameter because a lambda's captures live in the
            // lambda object, and this temporary one is gone while the coroutine is still
            // suspended.
            return [](Gate& gate) -> QCoro::Task<> { co_await gate.close(); }(f.workspace);
        };
        TessarineAppDelegate delegate(seams);
        QSignalSpy ended(&delegate, &TessarineAppDelegate::terminateRequested);
        // Zero milliseconds run out at once; 600,000 are ten minutes, far longer than the test
        // waits, so those cases cannot pass through the deadline.
        delegate.quitForSignal(end == End::waitRanOut ? 0 : 600'000);
        EXPECT_EQ(kept, 1);
        if (end == End::secondSignal) {
            delegate.quitForSignal(600'000);
            // Counted before the event loop runs again: the second signal must end the program
            // within the call itself.
            EXPECT_EQ(ended.count(), 1);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }));
        delegate.quitForSignal(600'000); // a later signal changes nothing
        EXPECT_EQ(ended.count(), 1) << static_cast<int>(end);
        EXPECT_EQ(ended.at(0).at(0).toInt(), 3);
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(finishing, 1);
        EXPECT_EQ(f.editorChecks, 0);
    }
}

TEST(MainWindowCloseGuard, TwoQuickClosesRunOneSessionCloseAndARefusalKeepsTheWindow) {
    appTestApplication();
    Gate session;
    MainWindowCloseGuard guard([&] { return session.close(); });
    QSignalSpy approved(&guard, &MainWindowCloseGuard::closeApproved);
    // The guard answers false even for a close that will succeed; approval comes later through
    // closeApproved.
    EXPECT_FALSE(guard.windowShouldClose());
    EXPECT_FALSE(guard.windowShouldClose());
    QCoreApplication::processEvents();
    EXPECT_EQ(session.calls, 1);
    session.answer = false;
    session.open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(guard.isClosing());
    EXPECT_EQ(approved.count(), 0);

    // A later close runs the session close again.
    session.answer = true;
    EXPECT_FALSE(guard.windowShouldClose());
    // Lets the second close reach the gate, which still waits, before it is opened.
    QCoreApplication::processEvents();
    session.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return approved.count() == 1; }));
    EXPECT_EQ(session.calls, 2);
}

#include "TessarineAppDelegateTests.moc"
