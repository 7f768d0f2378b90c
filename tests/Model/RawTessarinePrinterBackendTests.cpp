/*
 * Checks a printer backend that collects written bytes into a pending job and hands that job over
 * on flush. The tests follow the state through write, flush and reset, and watch the counters, the
 * text preview and its revision number along the way. Where flush times matter, a manual clock is
 * passed in, so they can be compared exactly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "FakeEnvironment.h"
#include "Model/Printer/RawTessarinePrinterBackend.h"

namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

TEST(RawTessarinePrinterBackend, StartsEmptyAndIdle) {
    RawTessarinePrinterBackend backend;
    EXPECT_EQ(backend.name(), "Raw Memory Printer");
    EXPECT_EQ(backend.state(), "Idle");
    EXPECT_EQ(backend.bytesReceived(), 0);
    EXPECT_EQ(backend.pendingBytes(), 0);
    EXPECT_EQ(backend.flushedJobs(), 0);
    EXPECT_FALSE(backend.lastFlushedAt());
    EXPECT_FALSE(backend.lastOutputURL());
    EXPECT_EQ(backend.previewText(), "");
    EXPECT_FALSE(backend.lastError());
}

// One byte gives one character: 0x00, 0x1B, 0x7F and 0xFF become dots, while CR, LF and tab stay
// as they are. Unflushed bytes also turn the state from Idle to Receiving.
TEST(RawTessarinePrinterBackend, PreviewKeepsPrintableAndLineBytesAndDotsTheRest) {
    RawTessarinePrinterBackend backend;
    backend.write(Bytes{0x00, 0x1B, 0x41, 0x0D, 0x0A, 0x09, 0x7F, 0xFF});
    EXPECT_EQ(backend.previewText(), "..A\r\n\t..");
    EXPECT_EQ(backend.state(), "Receiving");
}

TEST(RawTessarinePrinterBackend, PreviewCoversOnlyTheFirst4096Bytes) {
    RawTessarinePrinterBackend backend;
    Bytes job(5000, 'x');
    // The marks sit on both sides of the limit: index 4095 is the last byte shown and index 4096
    // the first left out. The job itself is not cut, so all 5,000 bytes stay pending.
    job[4095] = 'y';
    job[4096] = 'z';
    backend.write(job);
    EXPECT_EQ(backend.pendingBytes(), 5000);
    EXPECT_EQ(backend.bytesReceived(), 5000);
    std::string preview = backend.previewText();
    ASSERT_EQ(preview.size(), 4096u);
    EXPECT_EQ(preview.back(), 'y');
}

TEST(RawTessarinePrinterBackend, FlushHandsOverTheJobAndKeepsItForThePreview) {
    ManualClock clock;
    RawTessarinePrinterBackend backend([&] { return clock.now(); });
    backend.write(bytesOf("AB"));
    backend.write(bytesOf("C"));
    // The clock moves between the writes and the flush, so the time checked below can only be that
    // of the flush.
    clock.advance(std::chrono::seconds(3));
    auto job = backend.flush();
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, bytesOf("ABC"));
    EXPECT_EQ(backend.flushedJobs(), 1);
    EXPECT_EQ(backend.pendingBytes(), 0);
    EXPECT_EQ(backend.state(), "Idle");
    // The received total runs on across a flush, whereas the pending count returns to 0.
    EXPECT_EQ(backend.bytesReceived(), 3);
    EXPECT_EQ(backend.lastFlushedAt(), clock.now());
    EXPECT_EQ(backend.previewText(), "ABC");

    // New bytes replace the last job in the preview.
    backend.write(bytesOf("D"));
    EXPECT_EQ(backend.previewText(), "D");
}

// The second flush finds nothing pending: it returns no job and leaves the count at 1 and the
// preview at "A", yet the flush time moves on by a second.
TEST(RawTessarinePrinterBackend, FlushWithoutBytesOnlyNotesTheTime) {
    ManualClock clock;
    RawTessarinePrinterBackend backend([&] { return clock.now(); });
    backend.write(bytesOf("A"));
    backend.flush();
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(backend.flush());
    EXPECT_EQ(backend.flushedJobs(), 1);
    EXPECT_EQ(backend.lastFlushedAt(), clock.now());
    EXPECT_EQ(backend.previewText(), "A");
}

TEST(RawTessarinePrinterBackend, ResetForgetsEverything) {
    RawTessarinePrinterBackend backend;
    // Leaves both a flushed job and a pending byte behind, so reset has to clear the two kinds of
    // state.
    backend.write(bytesOf("AB"));
    backend.flush();
    backend.write(bytesOf("C"));
    backend.reset();
    EXPECT_EQ(backend.state(), "Idle");
    EXPECT_EQ(backend.bytesReceived(), 0);
    EXPECT_EQ(backend.pendingBytes(), 0);
    EXPECT_EQ(backend.flushedJobs(), 0);
    EXPECT_FALSE(backend.lastFlushedAt());
    EXPECT_EQ(backend.previewText(), "");
    // This comes last because a flush without bytes still records a time, which would spoil the
    // check of lastFlushedAt above.
    EXPECT_FALSE(backend.flush());
}

TEST(RawTessarinePrinterBackend, PreviewRevisionMovesWheneverThePreviewMayChangeAndOnlyThen) {
    RawTessarinePrinterBackend backend;
    const Bytes block(1500, 'x');
    // Each step, and whether the preview text it leaves can differ from the one before.
    const std::vector<std::pair<std::function<void()>, bool>> steps = {
        {[&] { backend.write(block); }, true},      {[&] { backend.write(block); }, true},
        {[&] { backend.write(block); }, true}, // reaches the preview's 4,096 bytes
        {[&] { backend.write(block); }, false},     {[&] { backend.write(Bytes{'y'}); }, false},
        {[&] { (void)backend.flush(); }, true},     {[&] { (void)backend.flush(); }, false},
        {[&] { backend.write(Bytes{'z'}); }, true}, // the new job's preview replaces the last one
        {[&] { backend.reset(); }, true},
    };
    // The revision may move without a change of text, but not the other way round. After the
    // writes of steps 0 to 4 the job holds 6,001 bytes; the flush in step 5 must move the revision
    // although the preview can still show the same 4,096 characters. The flag is checked for both
    // outcomes, and the second check catches text that changed under an old revision.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto revision = backend.previewRevision();
        const auto preview = backend.previewText();
        steps[i].first();
        EXPECT_EQ(backend.previewRevision() != revision, steps[i].second) << "step " << i;
        if (backend.previewText() != preview) {
            EXPECT_NE(backend.previewRevision(), revision) << "step " << i;
        }
    }
}
