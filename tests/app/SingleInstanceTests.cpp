#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppTestApplication.h"
#include "app/SingleInstance.h"

TEST(SingleInstance, ALaterLaunchAsksTheRunningOneToShowItselfAndEndsAfterItEnds) {
    appTestApplication();
    QTemporaryDir folder;
    const QString profiles = folder.filePath("data/Tessarine");
    const QString runtime = folder.filePath("run-1");
    auto running = std::make_unique<SingleInstance>(profiles, runtime);
    ASSERT_EQ(running->claim(), SingleInstance::Role::primary);
    QSignalSpy spy(running.get(), &SingleInstance::activationRequested);

    // The same profiles folder, whatever the runtime folder and however it is reached, is one
    // session: the later launch raises the running one.
    ASSERT_TRUE(QFile::link(profiles, folder.filePath("linked")));
    struct Later {
        const char* name;
        QString profiles;
        QString runtime;
    };
    const std::vector<Later> laterLaunches = {
        {"same runtime folder", profiles, runtime},
        {"another runtime folder", profiles, folder.filePath("run-2")},
        {"through a link", folder.filePath("linked"), folder.filePath("run-3")},
    };
    int raised = 0;
    for (const Later& later : laterLaunches) {
        SCOPED_TRACE(later.name);
        SingleInstance launch(later.profiles, later.runtime);
        EXPECT_EQ(launch.claim(), SingleInstance::Role::secondary);
        ASSERT_TRUE(spy.count() > raised || spy.wait(5000));
        raised = static_cast<int>(spy.count());
        EXPECT_EQ(raised, &later - laterLaunches.data() + 1);
    }

    // Another profiles folder is another session.
    SingleInstance elsewhere(folder.filePath("isolated-profiles"), runtime);
    EXPECT_EQ(elsewhere.claim(), SingleInstance::Role::primary);

    // Once the running one ends, the next launch runs the session.
    running.reset();
    SingleInstance next(profiles, folder.filePath("run-2"));
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// A profiles folder that cannot hold the lock (here: a file stands where the folder would be)
// still gets one session per folder, through a lock in the runtime folder.
TEST(SingleInstance, AProfilesFolderThatCannotHoldTheLockUsesTheRuntimeFolder) {
    appTestApplication();
    QTemporaryDir folder;
    const QString profiles = folder.filePath("not-a-folder");
    QFile blocker(profiles);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance running(profiles, folder.filePath("run"));
    ASSERT_EQ(running.claim(), SingleInstance::Role::primary);
    SingleInstance later(profiles, folder.filePath("run"));
    EXPECT_EQ(later.claim(), SingleInstance::Role::secondary);
}
