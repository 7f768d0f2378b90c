/*
 * Follows bytes written to a host's MIDI channel until they come out as sends in a recording
 * backend. The host buffers a stream until it is closed; one that starts with MThd goes to a
 * playback thread that reads the file and sends its events by a clock the test moves, while other
 * bytes are sent raw in slices on the main loop. What the playback thread has done reaches the
 * host's state through tasks posted to the test scheduler. A test therefore moves the clock, waits
 * for the thread and runs the posted tasks before it looks at the host, or leaves out the last
 * step to catch the state in between.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "HostTestSupport.h"
#include "ManualPlaybackClock.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "RecordingMIDIBackend.h"
#include "StandardMIDIFileBuilder.h"

using namespace std::chrono_literals;
using Mode = TessarineHost::MIDIStreamMode;

namespace {

// 480 ticks per quarter note at the default tempo: note-on at 0.1 s, note-off at 0.25 s.
Bytes noteFile() {
    // The default tempo is half a second per quarter note. Delta 0x60 is 96 ticks, 96/480 of 0.5 s
    // = 0.1 s. Delta 0x81 0x10 is 1 * 128 + 16 = 144 ticks, another 0.15 s, which puts the
    // note-off at 0.25 s.
    return smf::file(
        0, 1, 480,
        {smf::track(smf::join({{0x60, 0x90, 0x3C, 0x64}, {0x81, 0x10, 0x80, 0x3C, 0x00}, smf::endOfTrack}))});
}

// A host whose MIDI output records what it gets, on a playback clock moved by the test.
struct MIDIHostFixture : HostFixture {
    // Declared before backend because the backend's initializer takes it, and members are
    // initialized in declaration order.
    std::shared_ptr<ManualPlaybackClock> clock = std::make_shared<ManualPlaybackClock>();
    std::shared_ptr<RecordingMIDIBackend> backend = std::make_shared<RecordingMIDIBackend>(clock);

    MIDIHostFixture() {
        // The playback clock is part of the environment a host is built from, so it goes in
        // through rebuildHost. The backend is set afterwards, on the host the test goes on to use.
        rebuildHost([this](TessarineHostEnvironment& environment) { environment.midiPlaybackClock = clock; });
        host->setMIDIBackend(backend);
    }
    // Members of this struct are destroyed before those of HostFixture, so without this reset the
    // host would outlive the fixture's own hold on the clock and the backend.
    ~MIDIHostFixture() { host.reset(); } // the playback thread ends before the clock and backend go

    void write(const Bytes& bytes) { host->handleMIDIData(bytes); }
    // Closes the stream and waits until the playback thread has read the file (a file's time
    // line starts once it has been read), without applying what the playback handed over.
    void close() {
        host->finishMIDIStream();
        settle();
    }
    // Calls completedFileTrackCount for its wait and throws the count away. With no playback there
    // is no thread to wait for and it does nothing.
    void settle() {
        if (auto playback = host->standardMIDIPlayback()) {
            (void)playback->completedFileTrackCount();
        }
    }
    // Writes the bytes in blocks of `block`, as the guest's channel writes would arrive.
    void stream(const Bytes& bytes, std::size_t block = 64) {
        for (std::size_t at = 0; at < bytes.size(); at += block) {
            // The end is clamped to the size of the data, so the last block may be shorter: 12
            // bytes in blocks of 5 arrive as 5, 5 and 2.
            write(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + block))));
        }
    }
    // Moves the playback's time line, waits until it has sent what is due, and applies what it
    // handed to the main thread.
    void advance(std::chrono::nanoseconds by) {
        // The order matters. The thread can send only what the moved clock makes due, and its
        // posted results exist only once it has done so; running the scheduler earlier would leave
        // the host's state behind.
        clock->advance(by);
        if (auto playback = host->standardMIDIPlayback()) {
            (void)playback->completedFileTrackCount();
        }
        env.scheduler.runPosted();
    }
    const TessarineMIDIStatus& status() const { return host->midiMonitorStatus(); }
    std::size_t logCount(const std::string& text) const {
        std::size_t count = 0;
        // Each search resumes one character after the last match, so the loop ends at npos once no
        // further match is left.
        for (auto at = host->log().find(text); at != std::string::npos; at = host->log().find(text, at + 1)) {
            ++count;
        }
        return count;
    }
};

std::string fixture(const char* name) {
    return std::string(TESSARINE_FIXTURES) + "/midi/" + name;
}

} // namespace

TEST(TessarineHostMIDI, StreamShowsAsRawUntilItsFirstFourBytesReadMThd) {
    MIDIHostFixture f;
    const Bytes file = noteFile();
    // Two bytes cannot settle the question yet, so the stream is shown as raw. The next write
    // completes the first four, and the file byte count then covers the whole stream, including
    // the two bytes that came before the decision.
    f.write(Bytes(file.begin(), file.begin() + 2));
    EXPECT_EQ(f.host->midiStreamMode(), Mode::raw);
    EXPECT_EQ(f.host->midiState(), "Receiving MIDI");
    EXPECT_EQ(f.status().state, "Receiving MIDI");
    f.write(Bytes(file.begin() + 2, file.end()));
    EXPECT_EQ(f.host->midiStreamMode(), Mode::standardFile);
    EXPECT_EQ(f.host->midiState(), "Receiving MIDI File");
    EXPECT_EQ(f.host->midiFileBytesReceived(), static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(f.status().bytesReceived, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(f.host->midiBufferedData(), file);
    EXPECT_TRUE(f.backend->sends().empty()); // nothing plays while the channel is open
}

// Closing with nothing buffered must neither call the backend nor create a playback.
TEST(TessarineHostMIDI, ClosingAnEmptyStreamIsIdle) {
    MIDIHostFixture f;
    f.close();
    EXPECT_EQ(f.host->midiState(), "Idle");
    EXPECT_EQ(f.status().state, "Idle");
    EXPECT_EQ(f.backend->sendCalls(), 0);
    EXPECT_FALSE(f.host->standardMIDIPlayback());
}

TEST(TessarineHostMIDI, RawBytesWrittenInPartsAreSentInOneCallWhenClosed) {
    MIDIHostFixture f;
    // With detailed logging on, the log shows a line per write as well as the line for the send,
    // so it proves that two writes became one send.
    f.host->setDetailedOpcodeLogging(true);
    f.write({0x90});
    f.write({0x3C, 0x64});
    EXPECT_EQ(f.backend->sendCalls(), 0);
    f.close();
    EXPECT_EQ(f.backend->messages(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    EXPECT_EQ(f.host->midiState(), "Raw MIDI");
    EXPECT_EQ(f.host->midiMessagesSent(), 1);
    EXPECT_EQ(f.host->midiStreamMode(), Mode::undetermined);
    EXPECT_TRUE(f.host->midiBufferedData().empty());
    EXPECT_EQ(f.host->log(), "MIDI buffer <- 1 byte\nMIDI buffer <- 2 bytes\nMIDI <- 3 bytes\n");
    // The fields are given by position. A raw stream counts its 3 bytes as received but 0 as file
    // bytes, and has no expected size or expected track count.
    const TessarineMIDIStatus expected{
        "Raw MIDI", "Recorder",   "Recorder Output",       true, 3, 0, std::nullopt, 0, std::nullopt,
        1,          std::nullopt, f.backend->statusLines()};
    EXPECT_EQ(f.status(), expected);
}

// The host remembers the last error text and logs a failure when it differs from that. Two equal
// failures give one line; a successful send clears the memory, so the same text is logged again.
TEST(TessarineHostMIDI, RepeatedSendFailureIsLoggedOnceUntilASuccess) {
    MIDIHostFixture f;
    auto rawStream = [&] {
        f.write({0x90, 0x3C, 0x64});
        f.close();
    };
    f.backend->failSends(TessarineMIDIError::unavailable("No MIDI output device is selected."));
    rawStream();
    rawStream();
    EXPECT_EQ(f.logCount("MIDI send failed: No MIDI output device is selected."), 1u);
    EXPECT_EQ(f.env.console.lines,
              std::vector<std::string>{"MIDI send failed: No MIDI output device is selected."});
    EXPECT_EQ(f.status().lastError, "No MIDI output device is selected.");
    EXPECT_EQ(f.host->midiMessagesSent(), 0);

    f.backend->failSends(std::nullopt);
    rawStream();
    EXPECT_FALSE(f.host->lastMIDIErrorMessage());
    f.backend->failSends(TessarineMIDIError::unavailable("No MIDI output device is selected."));
    rawStream();
    EXPECT_EQ(f.logCount("MIDI send failed: "), 2u);
    // Failed attempts count as calls too: two failures, one success and one more failure.
    EXPECT_EQ(f.backend->sendCalls(), 4);
}

TEST(TessarineHostMIDI, StreamedFilePlaysItsEventsAtTheirTimes) {
    MIDIHostFixture f;
    const Bytes file = noteFile();
    const auto size = static_cast<std::int64_t>(file.size());
    // Blocks of 5 split the header and the events at odd places, so the file must be put together
    // from the buffer and not from single writes.
    f.stream(file, 5);
    f.close();
    EXPECT_EQ(f.host->midiState(), "Receiving MIDI File") << "until the playback thread has checked it";
    f.advance(0ms); // the file is read on the playback thread; its figures follow
    EXPECT_EQ(f.host->midiState(), "Playing MIDI File");
    EXPECT_EQ(f.host->midiStreamMode(), Mode::undetermined);
    EXPECT_TRUE(f.host->midiBufferedData().empty());
    // The figures after true are bytes received, file bytes received and expected, tracks
    // completed and expected, then messages sent. The track has been read but nothing is due at
    // time 0, so they end in 1, 1 and 0.
    const TessarineMIDIStatus expected{
        "Playing MIDI File",     "Recorder", "Recorder Output", true, size, size, size, 1, 1, 0, std::nullopt,
        f.backend->statusLines()};
    EXPECT_EQ(f.status(), expected);

    // One millisecond short of the note-on at 100 ms, which shows that an event is never sent
    // early. The next two steps land exactly on 100 ms and 250 ms.
    f.advance(99ms);
    EXPECT_TRUE(f.backend->sends().empty());
    EXPECT_EQ(f.host->log(), "MIDI file playback started\n");
    f.advance(1ms);
    f.advance(150ms);
    auto sends = f.backend->sends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(sends[0].at - ManualPlaybackClock::origin, 100ms);
    EXPECT_EQ(sends[1].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_EQ(sends[1].at - ManualPlaybackClock::origin, 250ms);
    EXPECT_EQ(f.host->midiMessagesSent(), 2);
    EXPECT_EQ(f.status().messagesSent, 2);
    // After its last event the status returns to idle, keeping the file's figures.
    EXPECT_EQ(f.status().state, "Idle");
    EXPECT_EQ(f.host->midiState(), "Idle");
    EXPECT_EQ(f.status().completedFileTracks, 1);
    EXPECT_TRUE(f.host->standardMIDIPlayback());
    // A file that plays to its end leaves the output alone. A reset belongs to stopping, as in the
    // tests below.
    EXPECT_EQ(f.backend->resets(), 0);
}

TEST(TessarineHostMIDI, FileCutShortStopsWithItsReasonAndPlaysNothing) {
    const Bytes file = noteFile();
    struct Case {
        Bytes bytes;
        std::string reason;
    };
    // The cut of 3 bytes leaves a header and a track length, so the message can name both sizes.
    // The other two have no usable header: one stops after MThd, the other has a time division of
    // 0, and they share the message about the unknown size.
    const std::vector<Case> cases = {
        {Bytes(file.begin(), file.end() - 3), "MIDI file stream ended before the file was complete (" +
                                                  std::to_string(file.size() - 3) + "/" +
                                                  std::to_string(file.size()) + " bytes); playback stopped"},
        {{'M', 'T', 'h', 'd'}, "MIDI file stream ended before the file size was known; playback stopped"},
        {smf::file(0, 1, 0, {smf::track(smf::endOfTrack)}),
         "MIDI file stream ended before the file size was known; playback stopped"},
    };
    for (const auto& c : cases) {
        // A new host for each case, since the log, the console and the reset count are compared as
        // totals.
        MIDIHostFixture f;
        f.stream(c.bytes);
        f.close();
        EXPECT_NE(f.host->midiState(), "Playing MIDI File") << "not even before the verdict";
        f.advance(0ms); // the verdict comes from the playback thread
        EXPECT_EQ(f.host->midiState(), "Stopped");
        EXPECT_EQ(f.status().state, "Stopped");
        EXPECT_EQ(f.host->lastMIDIErrorMessage(), c.reason);
        EXPECT_EQ(f.status().lastError, c.reason);
        EXPECT_EQ(f.logCount(c.reason), 1u);
        EXPECT_EQ(f.env.console.lines, std::vector<std::string>{c.reason});
        EXPECT_EQ(f.backend->resets(), 1);
        // Far beyond the 250 ms that the whole file would last, so an event still waiting would
        // have been sent by now.
        f.advance(10s);
        EXPECT_TRUE(f.backend->sends().empty());
        EXPECT_EQ(f.host->midiState(), "Stopped");
        EXPECT_EQ(f.host->midiMessagesSent(), 0);
    }
}

// The second file is closed when the clock stands at 100 ms and its time line starts there, so its
// events fall at 100 + 100 = 200 ms and 100 + 250 = 350 ms. The first file's note-off would have
// been due at 250 ms.
TEST(TessarineHostMIDI, NewFileStopsTheEarlierOneFirst) {
    MIDIHostFixture f;
    f.stream(noteFile());
    f.close();
    auto first = f.host->standardMIDIPlayback();
    f.advance(100ms);
    EXPECT_EQ(f.backend->sends().size(), 1u);

    f.stream(noteFile());
    f.close();
    EXPECT_NE(f.host->standardMIDIPlayback(), first);
    EXPECT_EQ(f.backend->resets(), 1);
    f.advance(100ms); // the new file's two events; the first file's note-off never comes
    f.advance(150ms);
    auto sends = f.backend->sends();
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[1].at - ManualPlaybackClock::origin, 200ms);
    EXPECT_EQ(sends[2].at - ManualPlaybackClock::origin, 350ms);
    // The count runs on across files: one event of the first and two of the second.
    EXPECT_EQ(f.host->midiMessagesSent(), 3);
    EXPECT_EQ(f.logCount("MIDI file playback started"), 2u);
}

// Stopping resets the output even with nothing playing, which makes the first reset. Stopping a
// playback adds two more, one by the playback and one by the host, hence 3 in all further down.
TEST(TessarineHostMIDI, StopResetsTheOutputWithOrWithoutAPlayback) {
    MIDIHostFixture f;
    f.host->stopMIDIPlayback();
    EXPECT_EQ(f.backend->resets(), 1);
    EXPECT_EQ(f.host->midiState(), "Stopped");
    EXPECT_EQ(f.host->log(), "MIDI playback stopped\n");

    // A playback is stopped (one reset) and the output reset again; what it did before counts.
    f.stream(noteFile());
    f.close();
    // Moves the clock directly and not through advance(), so that the send has happened on the
    // playback thread while its posted result is still waiting.
    f.clock->advance(100ms);
    ASSERT_TRUE(f.backend->waitForSends(1));
    f.host->stopMIDIPlayback(); // the send's hand-off has not been applied yet
    EXPECT_EQ(f.host->midiMessagesSent(), 1);
    EXPECT_EQ(f.host->midiState(), "Stopped");
    EXPECT_FALSE(f.host->standardMIDIPlayback());
    EXPECT_EQ(f.backend->resets(), 3);
    // Also runs the hand-off left over from before the stop. It must not bring back the playing
    // state, and the note-off due at 250 ms must not come.
    f.advance(1s);
    EXPECT_EQ(f.backend->sends().size(), 1u);
    EXPECT_EQ(f.host->midiState(), "Stopped");

    // When the output cannot be reset, the state becomes "Error" instead of "Stopped", and the
    // reason goes into both the status and the log.
    f.backend->failResets(TessarineMIDIError::unavailable("MIDI is not available on this platform."));
    f.host->stopMIDIPlayback();
    EXPECT_EQ(f.host->midiState(), "Error");
    EXPECT_EQ(f.status().lastError, "MIDI is not available on this platform.");
    EXPECT_EQ(f.logCount("MIDI stop failed: MIDI is not available on this platform."), 1u);
}

// Unlike a stop, which still counts the send not yet handed over, a guest reset throws it away:
// one message was really sent, yet the count stays 0 after the late task has run.
TEST(TessarineHostMIDI, GuestResetClearsTheMIDIStateAndDropsWhatThePlaybackHandedOver) {
    MIDIHostFixture f;
    f.stream(noteFile());
    f.close();
    f.clock->advance(100ms);
    ASSERT_TRUE(f.backend->waitForSends(1));
    // Starts another stream while the file plays, so the reset has a filled buffer to clear as
    // well as a playback to end.
    f.write({0x90});
    f.host->resetGuestSessionState();
    f.advance(1s);
    EXPECT_EQ(f.backend->sends().size(), 1u);
    EXPECT_EQ(f.backend->resets(), 1);
    EXPECT_FALSE(f.host->standardMIDIPlayback());
    EXPECT_EQ(f.host->midiState(), "Idle");
    EXPECT_EQ(f.host->midiMessagesSent(), 0);
    EXPECT_EQ(f.host->midiBytesReceived(), 0);
    EXPECT_EQ(f.host->midiFileBytesReceived(), 0);
    EXPECT_TRUE(f.host->midiBufferedData().empty());
    const TessarineMIDIStatus expected{
        "Idle", "Recorder",   "Recorder Output",       true, 0, 0, std::nullopt, 0, std::nullopt,
        0,      std::nullopt, f.backend->statusLines()};
    EXPECT_EQ(f.status(), expected);
    EXPECT_EQ(f.host->midiBackend(), f.backend); // the backend stays
}

TEST(TessarineHostMIDI, OverlongStreamIsDroppedAndTheRestIgnoredUntilTheChannelCloses) {
    MIDIHostFixture f;
    const Bytes block(1024 * 1024, 0x00);
    // Sixteen blocks of 1 MiB fill the buffer exactly to its limit, which is still allowed. The
    // single byte that follows goes past it, and the whole stream is dropped rather than cut.
    for (int i = 0; i < 16; ++i) {
        f.write(block);
    }
    EXPECT_EQ(f.host->midiBufferedData().size(), TessarineHost::midiStreamLimit);
    f.write({0x90});
    EXPECT_TRUE(f.host->midiBufferedData().empty());
    EXPECT_EQ(f.host->midiState(), "Stopped");
    EXPECT_EQ(f.status().lastError, TessarineHost::midiStreamLimitMessage);
    EXPECT_EQ(f.env.console.lines, std::vector<std::string>{TessarineHost::midiStreamLimitMessage});
    f.write({0x3C, 0x64});
    EXPECT_TRUE(f.host->midiBufferedData().empty());
    // Ignored bytes are still counted as received: 16 MiB, the byte that broke the limit and the
    // two after it.
    EXPECT_EQ(f.host->midiBytesReceived(), 16 * 1024 * 1024 + 3);
    f.close();
    EXPECT_EQ(f.backend->sendCalls(), 0);
    // Closing ends the ignoring. Nothing is left to send, so the state goes to "Idle" as it does
    // for an empty stream.
    EXPECT_EQ(f.host->midiState(), "Idle");

    // The next stream is buffered again.
    f.write({0x90, 0x3C, 0x64});
    f.close();
    EXPECT_EQ(f.backend->messages(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

// The send's result is already posted when the host is destroyed. The task must notice that and do
// nothing, and the playback thread must have ended, so the note-off at 250 ms never comes.
TEST(TessarineHostMIDI, HostGoesAwayWhileAFilePlays) {
    auto f = std::make_unique<MIDIHostFixture>();
    f->stream(noteFile());
    f->close();
    f->clock->advance(100ms);
    ASSERT_TRUE(f->backend->waitForSends(1));
    auto backend = f->backend;
    f->host.reset();
    f->env.scheduler.runPosted(); // the hand-off finds no host
    f->clock->advance(1s);
    EXPECT_EQ(backend->sends().size(), 1u);
}

// Uses the parser's own result as the yardstick: what the backend received must match the parsed
// events in number, bytes and order. The times are checked only for never going backwards.
TEST(TessarineHostMIDI, RealFilesPlayToTheEndOrStopWithTheirReason) {
    struct Case {
        const char* name;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        {"jazzsoft_c_major_scale_fmt0.mid", std::nullopt},
        {"jazzsoft_multichannel_chords_fmt0.mid", std::nullopt},
        {"jazzsoft_running_status_metaevent_fmt0.mid", std::nullopt},
        {"openmsx_train_filled_with_cash_fmt1.mid", std::nullopt},
        {"openmsx_ultimate_run_fmt1.mid", std::nullopt},
        {"jazzsoft_corrupt_missing_byte_BAD.mid",
         "MIDI file stream ended before the file was complete (267/268 bytes); playback stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = smf::readFile(fixture(c.name));
        ASSERT_FALSE(file.empty());
        const auto parsed = StandardMIDIFileStreamPlayback::parse(file);
        // Holds for the file with the missing byte too. Its events can be parsed, and what stops
        // it is the size check of 267 bytes against 268.
        ASSERT_FALSE(parsed.failure);
        MIDIHostFixture f;
        f.stream(file, 256);
        f.close();
        f.advance(0ms);
        if (c.reason) {
            EXPECT_EQ(f.host->midiState(), "Stopped");
            EXPECT_EQ(f.status().lastError, *c.reason);
            EXPECT_EQ(f.backend->resets(), 1);
            // Compares against the count at the stop instead of 0, so the case asks just that
            // nothing more is sent afterwards.
            const auto sentBeforeTheStop = f.backend->sends().size();
            f.advance(1h);
            EXPECT_EQ(f.backend->sends().size(), sentBeforeTheStop);
            continue;
        }
        EXPECT_EQ(f.host->midiState(), "Playing MIDI File");
        const auto size = static_cast<std::int64_t>(file.size());
        EXPECT_EQ(f.status().expectedFileBytes, size);
        EXPECT_EQ(f.status().fileBytesReceived, size);
        EXPECT_EQ(f.status().completedFileTracks, parsed.expectedTrackCount);
        // From here the clock no longer waits for the test, so a long file need not be stepped
        // through. waitForSends then blocks until the last event is out, and advance(0ms) applies
        // the posted results.
        f.clock->runFreely();
        ASSERT_TRUE(f.backend->waitForSends(parsed.events.size()));
        f.advance(0ms);
        const auto sends = f.backend->sends();
        ASSERT_EQ(sends.size(), parsed.events.size());
        for (std::size_t i = 0; i < sends.size(); ++i) {
            ASSERT_EQ(sends[i].bytes, parsed.events[i].bytes);
            ASSERT_GE(sends[i].bytes[0], 0x80); // running status was expanded
            if (i > 0) {
                ASSERT_GE(sends[i].at, sends[i - 1].at);
            }
        }
        EXPECT_EQ(f.host->midiMessagesSent(), static_cast<std::int64_t>(parsed.events.size()));
        EXPECT_EQ(f.host->midiState(), "Idle");
        EXPECT_FALSE(f.status().lastError);
    }
}

// Covers the path from serial operations to playback; the other tests in this group call the
// host's MIDI methods directly.
TEST(TessarineHostMIDI, GuestStreamsAFileOnChannel14AndClosesIt) {
    MIDIHostFixture f;
    const Bytes file = noteFile();
    f.send({TessarineHost::OPSERINIT, 14});
    // The first bytes one at a time as fast writes, the rest as one block write.
    for (std::size_t i = 0; i < 6; ++i) {
        // The low four bits of a fast write carry the channel, 0x80 + 14 = 0x8E, and one data byte
        // follows. Six of them take the stream past the four bytes that identify a file.
        f.send({0x8E, file[i]});
    }
    // The length field is one byte, so the rest of the file must not exceed 255 bytes.
    Bytes block{TessarineHost::OPSERWRITEM, 14, static_cast<std::uint8_t>(file.size() - 6)};
    block.insert(block.end(), file.begin() + 6, file.end());
    f.send(block);
    EXPECT_EQ(f.host->midiState(), "Receiving MIDI File");
    EXPECT_EQ(f.host->midiBytesReceived(), static_cast<std::int64_t>(file.size()));
    EXPECT_TRUE(f.backend->sends().empty());

    f.send({TessarineHost::OPSERTERM, 14});
    f.settle();
    f.env.scheduler.runPosted();
    EXPECT_EQ(f.host->midiState(), "Playing MIDI File");
    // The line is written with tracks 0/0 although the file has a track; the counts checked at the
    // end, once it has played, are 1 and 1.
    EXPECT_NE(f.host->log().find("MIDI channel retiring after " + std::to_string(file.size()) +
                                 " file bytes, tracks 0/0"),
              std::string::npos);
    f.advance(100ms);
    f.advance(150ms);
    EXPECT_EQ(f.backend->messages(), (std::vector<Bytes>{{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}));
    EXPECT_EQ(f.status().messagesSent, 2);
    // The counts can still be read after the last event, because a finished playback stays with
    // the host until it is stopped, reset or replaced.
    EXPECT_EQ(f.host->standardMIDIPlaybackTrackCounts(), (std::pair<std::int64_t, std::int64_t>{1, 1}));
}

TEST(TessarineHostMIDI, LongRawStreamPlaysInSlicesOneLoopTurnEachInOrder) {
    MIDIHostFixture f;
    f.host->setDetailedOpcodeLogging(true);
    const std::size_t slice = TessarineHost::rawMIDISliceSize;
    // Three full slices and 10 bytes need four sends: one on closing and three on later turns. The
    // values stay below 0x7F and change from byte to byte, so a lost or swapped slice would show
    // in the comparison.
    Bytes first(3 * slice + 10);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<std::uint8_t>(i % 0x7F);
    }
    const Bytes second{0x90, 0x3C, 0x64};
    f.write(first);
    f.close();
    EXPECT_EQ(f.backend->sendCalls(), 1); // the first slice at once, the rest on later turns
    EXPECT_EQ(f.host->midiState(), "Raw MIDI");
    f.write(second); // a second stream closed while the first still plays waits for it
    f.close();
    EXPECT_EQ(f.backend->sendCalls(), 1);
    for (int turn = 2; turn <= 4; ++turn) {
        ASSERT_TRUE(f.env.scheduler.runOnePosted());
        EXPECT_EQ(f.backend->sendCalls(), turn);
    }
    // A raw stream counts as one message once its last slice is out, however many sends it took.
    EXPECT_EQ(f.host->midiMessagesSent(), 1);
    // The fifth send is the waiting second stream. The empty queue after it shows that no further
    // turn is scheduled once everything is out.
    ASSERT_TRUE(f.env.scheduler.runOnePosted());
    EXPECT_FALSE(f.env.scheduler.runOnePosted());

    Bytes played;
    for (const auto& message : f.backend->messages()) {
        EXPECT_LE(message.size(), slice);
        played.insert(played.end(), message.begin(), message.end());
    }
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(played, expected);
    EXPECT_EQ(f.host->midiMessagesSent(), 2);
    EXPECT_EQ(f.logCount("MIDI <- " + std::to_string(first.size()) + " bytes"), 1u);
    EXPECT_EQ(f.logCount("MIDI <- 3 bytes"), 1u);
}

// Four slices are queued: one goes out on closing and one on the next turn, so two are left to
// drop. The stream never finishes and so adds nothing to the message count.
TEST(TessarineHostMIDI, StopAndGuestResetDropTheRestOfARawStreamAndSilenceTheOutput) {
    for (bool guestReset : {false, true}) {
        SCOPED_TRACE(guestReset ? "guest reset" : "stop");
        MIDIHostFixture f;
        f.write(Bytes(4 * TessarineHost::rawMIDISliceSize, 0x00));
        f.close();
        ASSERT_TRUE(f.env.scheduler.runOnePosted());
        if (guestReset) {
            f.host->resetGuestSessionState();
        } else {
            f.host->stopMIDIPlayback();
        }
        EXPECT_EQ(f.backend->resets(), 1);
        // Runs whatever turn was still scheduled for the dropped stream. It must find nothing to
        // send, so the call count stays at 2.
        f.env.scheduler.runPosted();
        EXPECT_EQ(f.backend->sendCalls(), 2);
        EXPECT_EQ(f.host->midiMessagesSent(), 0);

        // The channel plays the next stream as usual.
        f.write({0x90, 0x3C, 0x64});
        f.close();
        EXPECT_EQ(f.backend->messages().back(), (Bytes{0x90, 0x3C, 0x64}));
    }
}

TEST(TessarineHostMIDI, RawStreamsWaitingPast16MiBAreDroppedWithAnErrorLine) {
    MIDIHostFixture f;
    // Each stream is 8 MiB, within the limit for a single stream. Closed without a scheduler turn
    // in between, the first two stay within 16 MiB together and the third goes past it.
    const Bytes block(TessarineHost::midiStreamLimit / 2, 0x00);
    for (int i = 0; i < 3; ++i) {
        f.write(block);
        f.close();
    }
    EXPECT_EQ(f.status().lastError, TessarineHost::rawMIDIQueueLimitMessage);
    EXPECT_EQ(f.env.console.lines, std::vector<std::string>{TessarineHost::rawMIDIQueueLimitMessage});
    f.env.scheduler.runPosted();
    std::size_t played = 0;
    for (const auto& message : f.backend->messages()) {
        played += message.size();
    }
    // The stream that did not fit is dropped whole, and the two before it still play completely.
    EXPECT_EQ(played, 2 * block.size());
}

TEST(TessarineHostMIDI, FileWithMoreEventsThanTheBudgetIsRefusedAndNothingPlays) {
    // One note-on per event at delta time 0: three bytes after the first, with running status.
    const std::size_t events = StandardMIDIFileStreamPlayback::maximumEventCount + 1;
    Bytes track{0x00, 0x90, 0x3C, 0x64};
    // Room for one event of 4 bytes, the rest at 3 bytes each and a small reserve, so the long
    // track is built without repeated reallocation.
    track.reserve(4 + 3 * events + 4);
    for (std::size_t i = 1; i < events; ++i) {
        track.insert(track.end(), {0x00, 0x3C, 0x64});
    }
    const Bytes file = smf::file(0, 1, 480, {smf::track(smf::join({track, smf::endOfTrack}))});
    MIDIHostFixture f;
    f.write(file);
    f.close();
    // The file is complete, so the size checks pass. The refusal comes from the playback thread
    // when it counts events, and is seen once its task has run.
    f.advance(0ms);
    EXPECT_EQ(f.host->midiState(), "Stopped");
    EXPECT_EQ(f.status().lastError, StandardMIDIFileStreamPlayback::tooManyEventsMessage);
    EXPECT_EQ(f.logCount(StandardMIDIFileStreamPlayback::tooManyEventsMessage), 1u);
    f.advance(1h);
    EXPECT_TRUE(f.backend->sends().empty());
    EXPECT_EQ(f.host->midiMessagesSent(), 0);
}

// The file is 4,000,000 bytes of events, below the stream limit but slow enough to read that the
// stop can arrive first.
TEST(TessarineHostMIDI, StoppingWhileALargeFileIsStillBeingReadNeitherWaitsForItNorReportsIt) {
    Bytes track;
    for (std::size_t i = 0; i < 1'000'000; ++i) {
        track.insert(track.end(), {0x00, 0x90, 0x3C, 0x64});
    }
    const Bytes file = smf::file(0, 1, 480, {smf::track(smf::join({track, smf::endOfTrack}))});
    MIDIHostFixture f;
    f.write(file);
    // Calls finishMIDIStream directly because close() would wait until the file has been read,
    // which is the very wait that must not be needed here.
    f.host->finishMIDIStream();
    f.host->stopMIDIPlayback();
    f.advance(1h);
    EXPECT_EQ(f.host->midiState(), "Stopped");
    // A stop is not an error. Whatever the abandoned reading would have concluded must stay out of
    // both the status and the log.
    EXPECT_FALSE(f.status().lastError);
    EXPECT_EQ(f.logCount("MIDI file stream ended"), 0u);
    EXPECT_EQ(f.host->log().find("error"), std::string::npos);
}
