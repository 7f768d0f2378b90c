#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "QtTestApplication.h"
#include "RunToEnd.h"
#include "platform/OffThread.h"

namespace {

using platform::WorkPool;

TEST(OffThread, GivesBackTheValueOfTheJobRunOnAWorker) {
    QThread* const mainThread = QThread::currentThread();
    auto done = runToEnd(platform::valueOf(platform::offThread(
        WorkPool::files(), [mainThread] { return QThread::currentThread() != mainThread ? 42 : -1; })));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(*done.value, 42);
}

TEST(OffThread, AJobsFailureIsItsOutcomeAndIsRethrownToItsAwaiter) {
    auto future =
        platform::offThread(WorkPool::editor(), []() -> int { throw std::runtime_error("disk gone"); });
    auto done = runToEnd(platform::valueOf(future));
    ASSERT_FALSE(done.value);
    auto failure = done.errorAs<std::runtime_error>();
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "disk gone");
}

TEST(OffThread, AJobWithoutAValueEndsDone) {
    int ran = 0;
    auto outcome = runToEnd(platform::outcomeOf(platform::offThread(WorkPool::files(), [&ran] { ++ran; })));
    ASSERT_TRUE(outcome.value);
    EXPECT_TRUE(outcome.value->ok());
    EXPECT_EQ(ran, 1);
}

TEST(OffThread, ASerialPoolRunsItsJobsOneAtATimeInOrder) {
    std::vector<int> order;
    std::vector<QFuture<common::Outcome<common::Done>>> futures;
    {
        auto queue = WorkPool::serial();
        for (int index = 0; index < 20; ++index) {
            futures.push_back(platform::offThread(*queue, [&order, index] {
                const std::size_t before = order.size();
                QThread::yieldCurrentThread();
                order.push_back(index);
                if (order.size() != before + 1) {
                    throw std::logic_error("two jobs ran at once");
                }
            }));
        }
    } // the queue waits for its jobs
    ASSERT_EQ(order.size(), 20u);
    for (int index = 0; index < 20; ++index) {
        EXPECT_EQ(order[index], index);
        EXPECT_TRUE(futures[index].result().ok());
    }
}

TEST(OffThread, WhatTheJobAndItsValueHoldIsNotKeptByTheFuture) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    auto future = platform::offThread(WorkPool::files(), [held = std::move(held)] { return held; });
    auto done = runToEnd(platform::valueOf(future));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(**done.value, 7);
    done.value.reset();
    EXPECT_TRUE(watch.expired()) << "the finished future still holds the job's value";
}

} // namespace
