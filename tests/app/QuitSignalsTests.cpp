/*
 * Raises real signals at the test process and checks that they come back as Qt signals, in order,
 * once the event loop runs; a second handler object must stay uninstalled.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <csignal>

#include "AppTestApplication.h"
#include "app/QuitSignals.h"

TEST(QuitSignals, EachHandledSignalArrivesOnTheEventLoopInsteadOfEndingTheProcess) {
    appTestApplication();
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.isInstalled());
    QSignalSpy spy(&quitSignals, &QuitSignals::received);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(signalNumber), 0);
    }
    // The handler only wrote into the pipe: nothing is delivered before the loop runs.
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(spy.wait(5000));
    // One wait may return after the first delivery, so this goes on until all three arrived or a
    // second passes without one.
    while (spy.count() < 3 && spy.wait(1000)) {
    }
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy[0][0].toInt(), SIGTERM);
    EXPECT_EQ(spy[1][0].toInt(), SIGINT);
    EXPECT_EQ(spy[2][0].toInt(), SIGHUP);
}

TEST(QuitSignals, ASecondInstanceWhileOneLivesInstallsNothing) {
    appTestApplication();
    QuitSignals first;
    QuitSignals second;
    EXPECT_TRUE(first.isInstalled());
    EXPECT_FALSE(second.isInstalled());
}
