/*
 * Feeds print and flush bytes to a host as a guest would and checks what becomes of the collected
 * job: status, log, console, saved file and the payload handed to a printer. Bytes gather in a
 * pending job until a flush, the size limit or the program's end closes it, and the settings in
 * force at that moment choose the outputs. Savers and submitters report back through completions;
 * the doubles here hold these, so a test picks when and in which order results arrive. Status is
 * read through the host, so it can't be looked at once a test has destroyed the host.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "HostTestSupport.h"
#include "Model/Printer/TessarinePrintJobSaver.h"
#include "Model/Printer/TessarinePrintSubmitter.h"
#include "Model/Printer/TessarinePrinterBackend.h"
#include "TemporaryFolder.h"
#include "common/InMemoryUserDefaults.h"

namespace fs = std::filesystem;
using Format = TessarinePrinterOutputSettings::Format;
using Result = TessarinePrintSubmitter::Result;

namespace {

// Keeps every submission and lets the test finish it later, as the system print command would.
class RecordingPrintSubmitter : public TessarinePrintSubmitter {
  public:
    // One submission as the host made it. The payload is what would reach the printer, after any
    // line-end conversion, and the completion is the host's callback, which stays uncalled until a
    // test runs it.
    struct Call {
        Bytes payload;
        std::string printerName;
        Format format;
        Completion completion;
    };
    void submit(Bytes payload, std::string printerName, Format format, Completion completion) override {
        calls.push_back({std::move(payload), std::move(printerName), format, std::move(completion)});
    }
    // In order of submission. A later submit may reallocate the vector, so a reference to an
    // element must not be kept across another flush.
    std::vector<Call> calls;
};

// Keeps every save and lets the test finish it later, as the application's saver on its own queue
// would.
class DeferredPrintJobSaver : public TessarinePrintJobSaver {
  public:
    // The format and date passed to save are not kept; tests of file names and extensions use the
    // saver of the fixture's own environment instead.
    struct Call {
        Bytes payload;
        std::string folderPath;
        Completion completion;
    };
    void save(Bytes payload, std::string folderPath, Format, common::LocalDateTime,
              Completion completion) override {
        calls.push_back({std::move(payload), std::move(folderPath), std::move(completion)});
    }
    std::vector<Call> calls;
};

// A fixed local time that output file names can be compared with. Its one-digit hour and second
// show the zero padding: 6:30:09 becomes 063009 in the name.
common::LocalDateTime pinnedDate() {
    common::LocalDateTime date;
    date.year = 2026;
    date.month = 12;
    date.day = 16;
    date.hour = 6;
    date.minute = 30;
    date.second = 9;
    return date;
}

// Has a host whose printer settings a test can change at any time. The lambda given to the host
// captures this fixture's address, so the fixture must stay where it was built and must not be
// copied or moved.
struct PrinterFixture : HostFixture {
    TemporaryFolder temp;
    TessarinePrinterOutputSettings settings;
    std::shared_ptr<RecordingPrintSubmitter> submitter = std::make_shared<RecordingPrintSubmitter>();

    PrinterFixture() {
        env.clock.setLocalFields(pinnedDate());
        // This folder is not created here. Tests take its absence after a flush as proof that
        // nothing was saved.
        settings.folderPath = (temp.path() / "Printouts").string();
        rebuildHost([this](TessarineHostEnvironment& environment) {
            // Returns a copy of the settings as they are when the host asks, so a test may set
            // them after construction and still affect its next flush.
            environment.printerOutputSettingsProvider = [this] { return settings; };
            environment.printSubmitter = submitter;
        });
    }
    // Sends one two-byte operation per character, so "AB" becomes four bytes in two sends. Tests
    // that need many bytes call writePrinterData instead, which takes a whole block.
    void print(std::string_view text) {
        for (char c : text) {
            send({TessarineHost::OPPRINT, static_cast<std::uint8_t>(c)});
        }
    }
    void flush() { send({TessarineHost::OPPRINTFLUSH}); }
    const TessarinePrinterStatus& status() const { return host->printerStatus(); }
};

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// The operation byte alone stays in the serial buffer and the job is still empty. The data byte
// completes the pair: both leave the buffer, the guest gets no reply, and the job grows by one.
TEST(TessarineHostPrinter, PrintByteWaitsForItsDataByte) {
    PrinterFixture f;
    f.send({0x50});
    EXPECT_EQ(f.host->serialBuffer().size(), 1u);
    EXPECT_EQ(f.host->currentTransaction(), 0x50);
    EXPECT_EQ(f.status().pendingBytes, 0);
    f.send({0x41});
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_EQ(f.delegate.completions, std::vector<std::uint8_t>{0x50});
    EXPECT_EQ(f.status().pendingBytes, 1);
    EXPECT_EQ(f.status().state, "Receiving");
    EXPECT_EQ(f.status().previewText, "A");
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST(TessarineHostPrinter, ByteLinesAreLoggedOnlyWithDetailedLogging) {
    // The counters must be the same in both rounds; just the log differs. One byte from the guest
    // and 5000 from the direct call make 5001, the preview stops at 4096 characters, and the empty
    // write adds neither bytes nor a log line.
    for (bool detailed : {false, true}) {
        PrinterFixture f;
        f.host->setDetailedOpcodeLogging(detailed);
        f.send({0x50, 0x41});
        f.host->writePrinterData(Bytes(5000, 'x'));
        f.host->writePrinterData({});
        EXPECT_EQ(f.host->log(), detailed ? "Printer <- 1 byte\nPrinter <- 5000 bytes\n" : "");
        EXPECT_EQ(f.status().bytesReceived, 5001);
        EXPECT_EQ(f.status().pendingBytes, 5001);
        EXPECT_EQ(f.status().previewText.size(), 4096u);
    }
}

TEST(TessarineHostPrinter, FlushWithNothingPendingOnlyNotesTheTime) {
    PrinterFixture f;
    // Both outputs are on, so the missing folder and the missing submission come from the empty
    // job and not from the settings. The job count stays at 0 although the flush time and the log
    // line are recorded.
    f.settings.saveToFolder = true;
    f.settings.sendToPrinter = true;
    f.flush();
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_EQ(f.delegate.completions, std::vector<std::uint8_t>{0x46});
    EXPECT_EQ(f.status().flushedJobs, 0);
    EXPECT_EQ(f.status().lastFlushedAt, f.env.clock.now());
    EXPECT_EQ(f.host->log(), "Printer flush\n");
    EXPECT_FALSE(fs::exists(f.settings.folderPath));
    EXPECT_TRUE(f.submitter->calls.empty());
}

TEST(TessarineHostPrinter, TextJobIsSavedConvertedAndNamedByTheSecond) {
    PrinterFixture f;
    f.settings.saveToFolder = true;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        // The guest prints 41 0D 0A 42. In text format the CR LF pair becomes a single LF, so the
        // file holds three bytes, while the preview keeps the four bytes as they were received.
        f.send({0x50, 0x41, 0x50, 0x0D, 0x50, 0x0A, 0x50, 0x42});
        f.flush();
        ASSERT_TRUE(f.host->printerOutputPath());
        names.push_back(fs::path(*f.host->printerOutputPath()).filename().string());
        EXPECT_EQ(TemporaryFolder::read(*f.host->printerOutputPath()), bytesOf("A\nB"));
    }
    // The clock stands still, so all three jobs fall in the same second. The first takes the plain
    // name and the later ones get -2 and -3, which keeps an earlier file from being overwritten.
    EXPECT_EQ(names, (std::vector<std::string>{"Tessarine-print-2026-12-16-063009.txt",
                                               "Tessarine-print-2026-12-16-063009-2.txt",
                                               "Tessarine-print-2026-12-16-063009-3.txt"}));
    std::string last = *f.host->printerOutputPath();
    EXPECT_EQ(f.status().lastOutputPath, last);
    EXPECT_EQ(f.status().flushedJobs, 3);
    EXPECT_EQ(f.status().pendingBytes, 0);
    EXPECT_EQ(f.status().state, "Idle");
    EXPECT_EQ(f.status().previewText, "A\r\nB");
    // The save line comes before the flush line.
    EXPECT_TRUE(f.host->log().ends_with("Printer job saved to " + last + "\nPrinter flush\n"));
    EXPECT_TRUE(f.env.console.lines.empty());
}

TEST(TessarineHostPrinter, RawJobIsSavedByteForByte) {
    PrinterFixture f;
    f.settings.saveToFolder = true;
    f.settings.format = Format::raw;
    // Holds what a text conversion or a string routine could alter: a CR LF pair, a zero byte and
    // bytes above 0x7F. All seven must reach the file unchanged, under the extension .prn.
    Bytes job{0x1B, 'E', 0x0D, 0x0A, 0x00, 0xFF, 0x80};
    for (auto byte : job) {
        f.send({0x50, byte});
    }
    f.flush();
    ASSERT_TRUE(f.host->printerOutputPath());
    EXPECT_EQ(fs::path(*f.host->printerOutputPath()).extension(), ".prn");
    EXPECT_EQ(TemporaryFolder::read(*f.host->printerOutputPath()), job);
}

TEST(TessarineHostPrinter, SendingToTheDefaultPrinterRecordsTheOutcomeWhenItArrives) {
    PrinterFixture f;
    f.settings.sendToPrinter = true;
    // A CR without an LF is also a line end and is turned into an LF in the payload.
    f.print("A\rB");
    f.flush();
    ASSERT_EQ(f.submitter->calls.size(), 1u);
    const auto& call = f.submitter->calls[0];
    EXPECT_EQ(call.payload, bytesOf("A\nB"));
    EXPECT_EQ(call.printerName, "");
    EXPECT_EQ(call.format, Format::text);
    // The flush is logged at once, but nothing claims that the job was printed until the
    // completion runs.
    EXPECT_EQ(f.host->log(), "Printer flush\n");

    call.completion(Result::success(""));
    EXPECT_EQ(f.host->printerLastPrintedTo(), "the default printer");
    EXPECT_EQ(f.status().lastPrintedTo, "the default printer");
    EXPECT_EQ(f.host->log(), "Printer flush\nPrinter job sent to the default printer\n");
}

TEST(TessarineHostPrinter, NamedPrinterSuccessWithOutputAndFailureWithoutOne) {
    PrinterFixture f;
    f.settings.sendToPrinter = true;
    f.settings.printerName = "Office_Laser";
    f.settings.format = Format::raw;
    f.print("X");
    f.flush();
    f.print("Y");
    f.flush();
    ASSERT_EQ(f.submitter->calls.size(), 2u);
    EXPECT_EQ(f.submitter->calls[0].printerName, "Office_Laser");
    EXPECT_EQ(f.submitter->calls[0].format, Format::raw);
    // The second job's failure arrives before the first job's success. The results are recorded in
    // order of arrival, and the success does not clear the error, since the last error and the
    // last printer are kept apart. The console gets the error alone, and the text that came with
    // the success follows the printer's name in the log.
    f.submitter->calls[1].completion(Result::failure("lp exited with status 1"));
    f.submitter->calls[0].completion(Result::success("request id is Office_Laser-12 (0 file(s))"));
    std::string error = "Could not print to Office_Laser: lp exited with status 1";
    EXPECT_EQ(f.host->printerOutputError(), error);
    EXPECT_EQ(f.status().lastError, error);
    EXPECT_EQ(f.env.console.lines, std::vector<std::string>{error});
    EXPECT_EQ(f.host->printerLastPrintedTo(), "Office_Laser");
    EXPECT_TRUE(f.host->log().ends_with(
        error + "\nPrinter job sent to Office_Laser: request id is Office_Laser-12 (0 file(s))\n"));
}

TEST(TessarineHostPrinter, AFailedSaveIsReportedAndPrintingStillHappens) {
    PrinterFixture f;
    // A regular file stands where the output folder's parent should be, so the folder cannot be
    // made and the save fails. The file's contents are compared at the end to show that the
    // attempt left it alone.
    std::string file = f.temp.write("not-a-folder", bytesOf("keep"));
    f.settings.saveToFolder = true;
    f.settings.sendToPrinter = true;
    f.settings.folderPath = file + "/Printouts";
    f.print("AB");
    f.flush();
    ASSERT_TRUE(f.host->printerOutputError());
    EXPECT_TRUE(f.host->printerOutputError()->starts_with("Could not save printer job: "));
    EXPECT_EQ(f.status().lastError, f.host->printerOutputError());
    EXPECT_EQ(f.env.console.lines, std::vector<std::string>{*f.host->printerOutputError()});
    EXPECT_FALSE(f.host->printerOutputPath());
    // The two outputs are independent: the submitter gets the job although the save has already
    // failed.
    ASSERT_EQ(f.submitter->calls.size(), 1u);
    EXPECT_EQ(f.submitter->calls[0].payload, bytesOf("AB"));
    // Printing succeeds: the save error stays beside the printer's name.
    f.submitter->calls[0].completion(Result::success(""));
    EXPECT_TRUE(f.status().lastError->starts_with("Could not save printer job: "));
    EXPECT_EQ(f.status().lastPrintedTo, "the default printer");
    EXPECT_EQ(TemporaryFolder::read(file), bytesOf("keep"));
}

TEST(TessarineHostPrinter, WithBothOutputsOffTheJobIsOnlyCounted) {
    PrinterFixture f;
    f.settings.sendToPrinter = true;
    f.print("A");
    f.flush();
    // Plants an error first, so that the second job can show that a flush without outputs leaves
    // earlier results in place.
    f.submitter->calls[0].completion(Result::failure("lp exited with status 1"));
    auto earlierError = f.host->printerOutputError();
    ASSERT_TRUE(earlierError);
    f.settings.sendToPrinter = false;
    f.print("B");
    f.flush();
    EXPECT_EQ(f.status().flushedJobs, 2);
    EXPECT_EQ(f.submitter->calls.size(), 1u);
    EXPECT_FALSE(fs::exists(f.settings.folderPath));
    EXPECT_EQ(f.host->printerOutputError(), earlierError);
    // The second job starts a new preview: it reads "B" and not "AB".
    EXPECT_EQ(f.status().previewText, "B");
}

TEST(TessarineHostPrinter, ASaveFinishingLaterIsRecordedWhenItArrivesAndDroppedOnceTheHostIsGone) {
    PrinterFixture f;
    auto saver = std::make_shared<DeferredPrintJobSaver>();
    // The host is built again with the deferred saver in its environment. The provider reads the
    // settings through a reference to the fixture, so the change of saveToFolder below still
    // counts.
    f.rebuildHost([&](TessarineHostEnvironment& environment) {
        environment.printerOutputSettingsProvider = [&f] { return f.settings; };
        environment.printJobSaver = saver;
    });
    f.settings.saveToFolder = true;
    f.print("A\rB");
    f.flush();
    // The guest's flush is answered before the file is written.
    EXPECT_EQ(f.delegate.completions.back(), TessarineHost::OPPRINTFLUSH);
    ASSERT_EQ(saver->calls.size(), 1u);
    EXPECT_EQ(saver->calls[0].payload, bytesOf("A\nB"));
    EXPECT_EQ(saver->calls[0].folderPath, f.settings.folderPath);
    // The job has been handed over but its outcome is unknown, so no output path is reported yet.
    EXPECT_FALSE(f.host->printerOutputPath());

    // A result with a path is a success. The case further down without a path carries the reason,
    // which ends up in the error text.
    saver->calls[0].completion({"/saved/job.txt", {}});
    EXPECT_EQ(f.host->printerOutputPath(), std::optional<std::string>("/saved/job.txt"));
    EXPECT_EQ(f.status().lastOutputPath, "/saved/job.txt");
    // The flush's own line follows the save's, as it does when the save is done at once.
    EXPECT_TRUE(f.host->log().ends_with("Printer job saved to /saved/job.txt\nPrinter flush\n"))
        << f.host->log();

    f.print("C");
    f.flush();
    ASSERT_EQ(saver->calls.size(), 2u);
    saver->calls[1].completion({std::nullopt, "disk full"});
    EXPECT_EQ(f.status().lastError, "Could not save printer job: disk full");

    f.print("D");
    f.flush();
    // The completion is copied out and run after the host is destroyed. It must notice that the
    // host is gone and touch nothing of it; there is no state left to compare, so getting through
    // the call is the test.
    auto late = saver->calls[2].completion;
    f.host.reset();
    late({"/saved/late.txt", {}});
}

TEST(TessarineHostPrinter, AnOutcomeArrivingAfterTheHostIsGoneIsDropped) {
    PrinterFixture f;
    f.settings.sendToPrinter = true;
    f.print("A");
    f.flush();
    auto completion = f.submitter->calls[0].completion;
    f.host.reset();
    completion(Result::success("late"));
    // As with the late save, there is nothing to compare: the test passes when the completion
    // returns without using the destroyed host.
    SUCCEED();
}

TEST(TessarineHostPrinter, TheDefaultSettingsComeFromTheEnvironmentsUserDefaults) {
    // Uses the plain fixture, because PrinterFixture installs a settings provider of its own,
    // which would take the place of the user defaults under test.
    HostFixture f;
    TemporaryFolder temp;
    auto defaults = std::make_shared<common::InMemoryUserDefaults>();
    TessarineHostEnvironment environment = f.environment();
    environment.userDefaults = defaults;
    f.host = std::make_unique<TessarineHost>(environment, &f.delegate);
    f.host->writePrinterData(bytesOf("one"));
    f.send({0x46});
    EXPECT_FALSE(f.host->printerOutputPath());
    // A change of the settings applies to the next flush.
    defaults->setBool("printerSaveToFolder", true);
    defaults->setString("printerFolderPath", temp.file("jobs"));
    f.host->writePrinterData(bytesOf("two"));
    f.send({0x46});
    ASSERT_TRUE(f.host->printerOutputPath());
    // The file holds "two" alone. The first job was ended by its own flush with saving off, so it
    // is not carried over into the next one.
    EXPECT_EQ(TemporaryFolder::read(*f.host->printerOutputPath()), bytesOf("two"));
}

// Without a folder of their own, jobs go to the default folder below the environment's documents
// folder; without a system printer in the environment, sending to a printer fails and says why.
TEST(TessarineHostPrinter, ServicesLeftOutOfTheEnvironmentAreUnavailable) {
    HostFixture f;
    TemporaryFolder temp;
    auto defaults = std::make_shared<common::InMemoryUserDefaults>();
    defaults->setBool("printerSaveToFolder", true);
    defaults->setBool("printerSendToPrinter", true);
    TessarineHostEnvironment environment = f.environment();
    environment.userDefaults = defaults;
    environment.documentsFolder = temp.file("Papers");
    f.host = std::make_unique<TessarineHost>(environment, &f.delegate);
    f.host->writePrinterData(bytesOf("one"));
    f.send({0x46});
    // Runs the work waiting on the test's scheduler before the results are looked at.
    f.env.scheduler.runPosted();
    ASSERT_TRUE(f.host->printerOutputPath());
    EXPECT_EQ(std::filesystem::path(*f.host->printerOutputPath()).parent_path(),
              std::filesystem::path(temp.file("Papers")) / "Tessarine Printouts");
    ASSERT_TRUE(f.host->printerOutputError());
    // Searches for the message inside the error, since the host puts its own words in front of the
    // submitter's reason.
    EXPECT_NE(f.host->printerOutputError()->find(TessarinePrintSubmitter::unavailableMessage),
              std::string::npos)
        << *f.host->printerOutputError();
}

TEST(TessarineHostPrinter, ResetsClearTheJobCountersAndDeliveryResults) {
    PrinterFixture f;
    f.settings.saveToFolder = true;
    f.settings.sendToPrinter = true;
    f.print("AB");
    f.flush();
    f.submitter->calls[0].completion(Result::failure("down"));
    // Leaves an unflushed byte behind, so the reset has a pending job to drop as well as a
    // delivered one, an output path and an error to forget.
    f.print("C");
    ASSERT_TRUE(f.host->printerOutputPath() && f.host->printerOutputError());
    f.host->resetGuestSessionState();
    EXPECT_EQ(f.status(), TessarinePrinterStatus{});
    EXPECT_FALSE(f.host->printerOutputPath());
    EXPECT_FALSE(f.host->printerOutputError());
    EXPECT_FALSE(f.host->printerLastPrintedTo());

    f.print("D");
    // The printer's own reset clears a pending job by itself, without the wider session reset used
    // above.
    f.host->resetPrinterState();
    EXPECT_EQ(f.status(), TessarinePrinterStatus{});
}

TEST(TessarineHostPrinter, EveryHostHasItsOwnRawBackend) {
    HostFixture a;
    HostFixture b;
    EXPECT_EQ(a.host->printerBackend()->name(), "Raw Memory Printer");
    // Backends are compared by address: two hosts sharing one would mix their jobs and counters.
    EXPECT_NE(a.host->printerBackend(), b.host->printerBackend());
    EXPECT_EQ(a.host->printerStatus(), TessarinePrinterStatus{});
}

TEST(TessarineHostPrinter, AJobThatNeverEndsIsEndedAt64MiB) {
    PrinterFixture f;
    f.settings.sendToPrinter = true;
    f.settings.format = Format::raw;
    Bytes big(TessarineHost::printJobLimit + 10, 'p');
    // Ten bytes more than the limit. The first part is submitted without any flush and reported on
    // the console, and the last ten bytes begin the next job, so no byte of the total is lost.
    f.host->writePrinterData(big);
    ASSERT_EQ(f.submitter->calls.size(), 1u);
    EXPECT_EQ(f.submitter->calls[0].payload.size(), TessarineHost::printJobLimit);
    EXPECT_EQ(f.env.console.lines, std::vector<std::string>{TessarineHost::printJobLimitMessage});
    EXPECT_EQ(f.status().flushedJobs, 1);
    EXPECT_EQ(f.status().pendingBytes, 10);
    EXPECT_EQ(f.status().bytesReceived, static_cast<std::int64_t>(big.size()));
    // A job of exactly the limit is not cut.
    f.flush();
    f.host->writePrinterData(Bytes(TessarineHost::printJobLimit, 'q'));
    f.flush();
    EXPECT_EQ(f.submitter->calls.size(), 3u);
    EXPECT_EQ(f.submitter->calls[2].payload.size(), TessarineHost::printJobLimit);
    // This count is what proves the rule. If a job were cut on reaching the limit rather than on
    // passing it, there would still be three submissions of the same sizes, but a second message
    // would stand on the console.
    EXPECT_EQ(f.env.console.lines.size(), 1u);
}

// At the program's end the job in progress (printed without a flush) is ended and delivered like a
// flushed one; with no output chosen it is dropped, and either way its size is answered.
TEST(TessarineHostPrinter, TheEndDeliversTheJobInProgress) {
    struct Case {
        const char* name;
        bool save;
        std::string printed;
        std::size_t bytes;
        bool delivered;
    };
    // "AB" and a CR count as three bytes and are saved with an LF at the end. With no output the
    // two bytes are reported but not delivered. With nothing pending, saving is on and yet no
    // folder is made.
    for (const Case& c : {Case{"saved", true, "AB\r", 3, true}, Case{"no output", false, "AB", 2, false},
                          Case{"nothing pending", true, "", 0, false}}) {
        SCOPED_TRACE(c.name);
        PrinterFixture f;
        f.settings.saveToFolder = c.save;
        f.print(c.printed);
        const TessarineHost::EndedPrintJob ended = f.host->endPrintJobForEnding();
        EXPECT_EQ(ended.bytes, c.bytes);
        EXPECT_EQ(ended.delivered, c.delivered);
        EXPECT_EQ(f.status().pendingBytes, 0);
        if (c.delivered) {
            ASSERT_TRUE(f.host->printerOutputPath());
            EXPECT_EQ(TemporaryFolder::read(*f.host->printerOutputPath()), bytesOf("AB\n"));
        } else {
            EXPECT_FALSE(fs::exists(f.settings.folderPath));
        }
    }
}
