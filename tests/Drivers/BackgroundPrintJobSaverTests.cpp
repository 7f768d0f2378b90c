/*
 * Runs the saver against real temporary folders and checks what ends up on disk and when callers
 * hear of it. A job passed to save is written apart from the call, and its completion arrives only
 * while the main thread processes events, so tests that need a result pump the event loop with
 * runUntil first. Two tests look at the folder instead, after the saver's destruction or after
 * finish, which must do their own waiting. The last test puts the saver into a whole host and
 * reads the host's log and printer status.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Drivers/BackgroundPrintJobSaver.h"
#include "HostTestSupport.h"
#include "Model/Printer/TessarinePrintSubmitter.h"
#include "QtTestApplication.h"

namespace {

using Format = TessarinePrinterOutputSettings::Format;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Reads in binary so that the bytes compare unchanged. A file that cannot be opened gives an empty
// string, which then fails the comparison with the job's text.
std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the main thread's event loop until `done` holds (or a generous limit passes).
template <typename Done> void runUntil(Done done) {
    // Running out of time is not reported here: the loop just ends, so callers assert the awaited
    // state themselves afterwards.
    QDeadlineTimer limit(30'000);
    while (!done() && !limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

TEST(BackgroundPrintJobSaver, SavesJobsInOrderAndCompletesOnTheMainThread) {
    qtTestApplication();
    QTemporaryDir folder;
    const common::LocalDateTime date{2026, 12, 17, 13, 30, 5};
    // Declared outside the block because the completions write to both through references and may
    // run as long as the saver lives.
    std::vector<TessarinePrintJob::SaveResult> results;
    std::vector<bool> onMainThread;
    {
        BackgroundPrintJobSaver saver;
        for (const char* text : {"first job", "second job", "third job"}) {
            saver.save(bytesOf(text), folder.path().toStdString(), Format::text, date,
                       [&](TessarinePrintJob::SaveResult result) {
                           // qApp belongs to the thread that created it, so its thread stands for
                           // the main one. The answer is stored and checked later, for all three
                           // jobs together.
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
        // Attempt numbers start at 1 while the loop starts at 0: the first job must have the name
        // of attempt 1, the third that of attempt 3.
        EXPECT_EQ(std::filesystem::path(*results[job].path).filename().string(),
                  TessarinePrintJob::fileName(date, Format::text, job + 1));
        EXPECT_EQ(contentOf(*results[job].path), expected[job]);
    }
}

TEST(BackgroundPrintJobSaver, AFolderThatCannotBeMadeGivesTheSavesOwnError) {
    qtTestApplication();
    QTemporaryDir folder;
    // A regular file where a parent folder is needed makes creating "inside" fail for every user,
    // root included, which withdrawn permissions would not do.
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
    // Gives a completion that was still posted the chance to run, so that the check below would
    // notice one that outlived the saver.
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed); // the saver is gone: its completion is dropped
    // Nothing waits for the file here, so the job must already be on disk when the saver's
    // destructor returns.
    const auto files = std::distance(std::filesystem::directory_iterator(folder.path().toStdString()),
                                     std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1);
}

// At the program's end, finish() waits for the queue with a deadline and then stops what is left:
// the folder holds whole jobs only, never a temporary file. With a deadline already passed and
// many large jobs queued, some are stopped.
TEST(BackgroundPrintJobSaver, FinishingPastItsDeadlineLeavesWholeJobsOnly) {
    qtTestApplication();
    QTemporaryDir folder;
    const Bytes job(8 * 1024 * 1024, 0x41);
    // Twenty jobs of 8 MiB make 160 MiB, far more than can be written between the first save and
    // the call to finish.
    constexpr int jobs = 20;
    BackgroundPrintJobSaver saver;
    for (int i = 0; i < jobs; ++i) {
        saver.save(job, folder.path().toStdString(), Format::raw, {2026, 1, 2, 3, 4, 5},
                   [](TessarinePrintJob::SaveResult) {});
    }
    saver.finish(std::chrono::steady_clock::now());
    int whole = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
        // A raw job's file is as long as the job, so one cut short would show up as smaller than 8
        // MiB.
        EXPECT_EQ(entry.file_size(), job.size()) << name;
        ++whole;
    }
    // There is no lower bound: how many jobs get through before the stop depends on the disk, and
    // none at all passes too.
    EXPECT_LT(whole, jobs);

    // With time enough, every job is saved.
    QTemporaryDir second;
    BackgroundPrintJobSaver patient;
    for (int i = 0; i < 3; ++i) {
        patient.save(job, second.path().toStdString(), Format::raw, {2026, 1, 2, 3, 4, 5},
                     [](TessarinePrintJob::SaveResult) {});
    }
    // The files are counted straight afterwards without processing events, so all three must exist
    // when finish returns. The minute is the limit for a slow disk.
    patient.finish(std::chrono::steady_clock::now() + std::chrono::minutes(1));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(second.path().toStdString()),
                            std::filesystem::directory_iterator()),
              3);
}

// A print command that answers at once, before the save on its queue can have ended.
class AnsweringSubmitter final : public TessarinePrintSubmitter {
  public:
    explicit AnsweringSubmitter(Result answer) : answer_(std::move(answer)) {}
    // Ignores the job and calls the completion before returning, on the caller's own thread. The
    // answer is not moved out, so a second submit would get the same one.
    void submit(Bytes, std::string, TessarinePrinterOutputSettings::Format, Completion completion) override {
        completion(answer_);
    }

  private:
    Result answer_;
};

// With the saver the program uses, a flush's log and printer state come in the order of the
// delivery: the save's line, then "Printer flush", then the printing's line; and when saving and
// printing both fail, the printing error is the one that stands, however the two finish.
TEST(BackgroundPrintJobSaver, AHostsFlushIsLoggedAndRecordedInTheDeliverysOrder) {
    qtTestApplication();
    struct Case {
        const char* name;
        bool saveFails;
        bool printFails;
        // Listed in the order the log must show. Only the starts are compared, since the rest of a
        // line can depend on the temporary folder.
        std::vector<std::string> lineStarts;
        std::string errorStart; // empty: no error
    };
    // The second case is the one that tells delivery order from finishing order: "jammed" is
    // answered during the flush, while the save fails later on its queue. If errors were recorded
    // as they came in, the save's would be last and would stand.
    const std::vector<Case> cases = {
        {"both succeed",
         false,
         false,
         {"Printer job saved to ", "Printer flush", "Printer job sent to Office"},
         ""},
        {"both fail",
         true,
         true,
         {"Could not save printer job: ", "Printer flush", "Could not print to Office: jammed"},
         "Could not print to Office: jammed"},
        {"only the save fails",
         true,
         false,
         {"Could not save printer job: ", "Printer flush", "Printer job sent to Office"},
         "Could not save printer job: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::string blocker = folder.filePath("a-file").toStdString();
        std::ofstream(blocker) << "not a folder";
        TessarinePrinterOutputSettings settings;
        settings.saveToFolder = true;
        settings.sendToPrinter = true;
        settings.printerName = "Office";
        settings.format = Format::raw;
        // "Printouts" does not exist yet either, so the successful cases also need the folder to
        // be created on the way.
        settings.folderPath = c.saveFails ? blocker + "/inside" : folder.filePath("Printouts").toStdString();
        HostFixture fixture;
        fixture.rebuildHost([&](TessarineHostEnvironment& environment) {
            environment.printJobSaver = std::make_shared<BackgroundPrintJobSaver>();
            environment.printSubmitter = std::make_shared<AnsweringSubmitter>(
                c.printFails ? TessarinePrintSubmitter::Result::failure("jammed")
                             : TessarinePrintSubmitter::Result::success(""));
            environment.printerOutputSettingsProvider = [settings] { return settings; };
        });
        TessarineHost& host = *fixture.host;
        fixture.send({0x50, 'A', 0x46});
        // The last expected line is enough to wait for, because the earlier ones must precede it;
        // if one is missing or late, the count below fails.
        runUntil([&] { return host.log().find(c.lineStarts.back()) != std::string::npos; });
        std::vector<std::string> lines;
        std::istringstream log(host.log());
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        // Exact, so an extra line fails as well, and fatal, because the loop below indexes both
        // lists with the same i.
        ASSERT_EQ(lines.size(), c.lineStarts.size()) << host.log();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.lineStarts[i])) << lines[i];
        }
        // When only the save fails, the printing's success is logged after it and must not clear
        // the save's error.
        const std::optional<std::string> error = host.printerStatus().lastError;
        EXPECT_EQ(error.has_value(), !c.errorStart.empty()) << error.value_or("");
        if (error) {
            EXPECT_TRUE(error->starts_with(c.errorStart)) << *error;
        }
    }
}

} // namespace
