#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>

#include "Drivers/BackgroundImageLoader.h"
#include "QtTestApplication.h"
#include "TemporaryFolder.h"
#include "common/ContentHash.h"

namespace {

template <typename Done> void runUntil(Done done) {
    QDeadlineTimer limit(30'000);
    while (!done() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A save writes the file on the pool and hands back the digest of what it wrote, on the main
// thread and never inside the call; the owner of the bytes is held until they are written; a file
// that cannot be written comes back as its error.
TEST(BackgroundImageLoader, SavesOnThePoolAndAnswersTheDigestOrTheError) {
    qtTestApplication();
    TemporaryFolder folder;
    const VirtualDrive::Bytes image(4096, 0x5C);
    struct Case {
        std::string path;
        bool written;
    };
    const std::vector<Case> cases = {{folder.file("saved.dsk"), true}, {folder.file("missing/x.dsk"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        BackgroundImageLoader loader;
        // The bytes belong to their owner alone: once this test lets go of it, only the loader's hold
        // keeps them alive until they are written.
        auto owner = std::make_shared<VirtualDrive::Bytes>(image);
        std::optional<VirtualDrive::SaveOutcome> outcome;
        bool onMainThread = false;
        loader.save(c.path, *owner, owner, [&](VirtualDrive::SaveOutcome saved) {
            onMainThread = QThread::currentThread() == qApp->thread();
            outcome = std::move(saved);
        });
        owner.reset();
        EXPECT_FALSE(outcome);
        runUntil([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(onMainThread);
        if (c.written) {
            ASSERT_TRUE(std::holds_alternative<std::uint64_t>(*outcome));
            EXPECT_EQ(std::get<std::uint64_t>(*outcome), common::ContentHash::of(image));
            EXPECT_EQ(TemporaryFolder::read(c.path), image);
        } else {
            EXPECT_TRUE(std::holds_alternative<FileError>(*outcome));
        }
    }
}

} // namespace
