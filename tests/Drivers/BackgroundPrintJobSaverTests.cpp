#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Drivers/BackgroundPrintJobSaver.h"
#include "QtTestApplication.h"

namespace {

using Format = TessarinePrinterOutputSettings::Format;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the main thread's event loop until `done` holds (or a generous limit passes).
template <typename Done> void runUntil(Done done) {
    QDeadlineTimer limit(30'000);
    while (!done() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(BackgroundPrintJobSaver, SavesJobsInOrderAndCompletesOnTheMainThread) {
    qtTestApplication();
    QTemporaryDir folder;
    const common::LocalDateTime date{2026, 12, 17, 13, 30, 5};
    std::vector<TessarinePrintJob::SaveResult> results;
    std::vector<bool> onMainThread;
    {
        BackgroundPrintJobSaver saver;
        for (const char* text : {"first job", "second job", "third job"}) {
            saver.save(bytesOf(text), folder.path().toStdString(), Format::text, date,
                       [&](TessarinePrintJob::SaveResult result) {
                           onMainThread.push_back(QThread::currentThread() == qApp->thread());
                           results.push_back(std::move(result));
                       });
        }
        EXPECT_TRUE(results.empty()); // nothing completes inside save
        runUntil([&] { return results.size() == 3; });
    }
    ASSERT_EQ(results.size(), 3U);
    EXPECT_EQ(onMainThread, std::vector<bool>(3, true));
    // The same second gives the names their attempt numbers in the order the jobs were given.
    const std::string expected[] = {"first job", "second job", "third job"};
    for (int job = 0; job < 3; ++job) {
        ASSERT_TRUE(results[job].succeeded()) << results[job].errorDescription;
        EXPECT_EQ(std::filesystem::path(*results[job].path).filename().string(),
                  TessarinePrintJob::fileName(date, Format::text, job + 1));
        EXPECT_EQ(contentOf(*results[job].path), expected[job]);
    }
}

TEST(BackgroundPrintJobSaver, AFolderThatCannotBeMadeGivesTheSavesOwnError) {
    qtTestApplication();
    QTemporaryDir folder;
    const std::string blocker = folder.filePath("a-file").toStdString();
    std::ofstream(blocker) << "not a folder";
    std::optional<TessarinePrintJob::SaveResult> result;
    BackgroundPrintJobSaver saver;
    saver.save(bytesOf("job"), blocker + "/inside", Format::raw, {2026, 1, 2, 3, 4, 5},
               [&](TessarinePrintJob::SaveResult saved) { result = std::move(saved); });
    runUntil([&] { return result.has_value(); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->succeeded());
    EXPECT_FALSE(result->errorDescription.empty());
}

TEST(BackgroundPrintJobSaver, JobsHandedOverAreSavedEvenWhenTheSaverGoesAtOnce) {
    qtTestApplication();
    QTemporaryDir folder;
    bool completed = false;
    {
        BackgroundPrintJobSaver saver;
        saver.save(bytesOf("last words"), folder.path().toStdString(), Format::text, {2026, 1, 2, 3, 4, 5},
                   [&](TessarinePrintJob::SaveResult) { completed = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed); // the saver is gone: its completion is dropped
    const auto files = std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1);
}

} // namespace
