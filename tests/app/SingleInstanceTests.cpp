#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppTestApplication.h"
#include "app/SingleInstance.h"

TEST(SingleInstance, ALaterLaunchAsksTheRunningOneToShowItselfAndEndsAfterItEnds) {
    appTestApplication();
    QTemporaryDir folder;
    const QString key = SingleInstance::keyFor(QStringLiteral("/home/someone/.local/share/Tessarine"));
    auto running = std::make_unique<SingleInstance>(folder.path(), key);
    ASSERT_EQ(running->claim(), SingleInstance::Role::primary);
    QSignalSpy spy(running.get(), &SingleInstance::activationRequested);

    SingleInstance later(folder.path(), key);
    EXPECT_EQ(later.claim(), SingleInstance::Role::secondary);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);

    // Another profiles folder is another session.
    SingleInstance elsewhere(folder.path(), SingleInstance::keyFor(QStringLiteral("/tmp/isolated-profiles")));
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Role::primary);

    // Once the running one ends, the next launch runs the session.
    running.reset();
    SingleInstance next(folder.path(), key);
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}
