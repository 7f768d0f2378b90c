/*
 * Checks how a Standard MIDI File is read and how it is played in time, using byte sequences built
 * by hand. The reader tests call the static parsing functions and look at event times, order and
 * completeness. The playback tests append bytes, call finishStream and move a manual clock, so
 * that due events reach a recording backend at exactly known times. Sending can begin before
 * finishStream, which decides whether the stream was complete. One test runs on the system clock
 * and checks bounds instead of exact times.
 */
#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ManualPlaybackClock.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "RecordingMIDIBackend.h"
#include "StandardMIDIFileBuilder.h"

using namespace std::chrono_literals;
using Playback = StandardMIDIFileStreamPlayback;

namespace {

// 480 ticks per quarter note at the default tempo: 96 ticks are 0.1 s, 240 ticks 0.25 s.
// Note-on at tick 96, note-off at tick 240, then the end of the track.
Bytes noteFile() {
    // Delta times are variable-length: seven bits per byte, with the high bit set on all but the
    // last. So 0x60 is 96 ticks, and 0x81 0x10 is 128 + 16 = 144, which puts the note-off at 96 +
    // 144 = 240.
    return smf::file(
        0, 1, 480,
        {smf::track(smf::join({{0x60, 0x90, 0x3C, 0x64}, {0x81, 0x10, 0x80, 0x3C, 0x00}, smf::endOfTrack}))});
}

std::vector<double> times(const Playback::ParseResult& result) {
    std::vector<double> list;
    for (const auto& e : result.events) {
        list.push_back(e.seconds);
    }
    return list;
}

std::vector<Bytes> messages(const Playback::ParseResult& result) {
    std::vector<Bytes> list;
    for (const auto& e : result.events) {
        list.push_back(e.bytes);
    }
    return list;
}

// A playback on a clock moved by hand, sending to a recording backend and keeping its reports.
struct PlaybackFixture {
    // The backend is built on this same clock, so the times it records can be compared with the
    // playback's own.
    std::shared_ptr<ManualPlaybackClock> clock = std::make_shared<ManualPlaybackClock>();
    std::shared_ptr<RecordingMIDIBackend> backend = std::make_shared<RecordingMIDIBackend>(clock);
    // Guards reportList, which the report callback may fill from a different thread than the one
    // that reads it.
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> reportList;
    std::atomic<int> endings{0};
    // Declared last and therefore destroyed first, while the mutex, report list and counter that
    // its callbacks use through this still exist.
    std::unique_ptr<Playback> playback;

    PlaybackFixture() {
        // The send and reset callbacks capture this shared pointer by value, so they keep the
        // backend alive by themselves.
        auto recorder = backend;
        playback = std::make_unique<Playback>([recorder](ByteView m) { return recorder->send(m); },
                                              [recorder] { return recorder->reset(); },
                                              [this](const std::string& text, bool isError) {
                                                  std::lock_guard lock(mutex);
                                                  reportList.emplace_back(text, isError);
                                              },
                                              clock, [this] { ++endings; });
    }
    std::vector<std::pair<std::string, bool>> reports() {
        std::lock_guard lock(mutex);
        return reportList;
    }
    // Moves the time line and waits until the playback has sent everything due by then.
    void advance(std::chrono::nanoseconds by) {
        // The count asked for after this step is thrown away; the call serves to wait for the
        // playback. An advance of 0ms therefore waits without moving time.
        clock->advance(by);
        (void)playback->completedFileTrackCount();
    }
};

} // namespace

// ---- The reader ----

TEST(StandardMIDIFileReader, HeadersThatAreNotThereYetGiveTheEmptyResult) {
    const Bytes file = noteFile();
    // The last two cases bracket the header length: 5 is below the 6 bytes of the standard fields,
    // and 20 calls for 8 + 20 = 28 bytes where 20 are present.
    const std::vector<Bytes> cases = {
        Bytes(file.begin(), file.begin() + 13),                                 // 13 bytes that begin "MThd"
        smf::join({{'M', 'T', 'r', 'k'}, Bytes(file.begin() + 4, file.end())}), // not "MThd"
        smf::join({{'M', 'T', 'h', 'd', 0, 0, 0, 5}, Bytes(file.begin() + 8, file.end())}), // header length 5
        smf::join({{'M', 'T', 'h', 'd', 0, 0, 0, 20},
                   Bytes(file.begin() + 8, file.begin() + 20)}), // header not all in
    };
    // None of these is a failure, not even the wrong signature: the result just stays empty and
    // incomplete, with no expected size or track count.
    for (const auto& bytes : cases) {
        auto result = Playback::parse(bytes);
        EXPECT_FALSE(result.failure);
        EXPECT_TRUE(result.events.empty());
        EXPECT_FALSE(result.isComplete);
        EXPECT_FALSE(result.expectedByteCount);
        EXPECT_FALSE(result.expectedTrackCount);
        EXPECT_EQ(result.completedTrackCount, 0);
    }
}

TEST(StandardMIDIFileReader, TimeCodeDivisionNoTracksOrDivisionZeroCannotBeRead) {
    struct Case {
        std::uint16_t tracks;
        std::uint16_t division;
    };
    // The first two divisions have the top bit set, which marks time code instead of ticks per
    // quarter note. The other two cases have valid values except for zero tracks or a zero
    // division.
    for (auto c : {Case{1, 0x8000}, Case{1, 0xE728}, Case{0, 96}, Case{1, 0}}) {
        auto result = Playback::parse(smf::file(0, c.tracks, c.division, {smf::track(smf::endOfTrack)}));
        ASSERT_TRUE(result.failure) << c.tracks << " " << c.division;
        EXPECT_EQ(result.failure->errorDescription(), "Unsupported MIDI file timing format.");
    }
    // The header is valid here and the chunk after it has the wrong signature, so the failure
    // carries a different message.
    auto badChunk = Playback::parse(smf::join({smf::file(0, 1, 96, {}), {'M', 'T', 'r', 'x', 0, 0, 0, 0}}));
    ASSERT_TRUE(badChunk.failure);
    EXPECT_EQ(badChunk.failure->errorDescription(), "Invalid MIDI track header.");
}

TEST(StandardMIDIFileReader, LongerHeaderMovesTheFirstTrack) {
    // The header length is 10, so four extra bytes follow the usual six and have to be skipped.
    // The first track then starts at 8 + 10 = 18, the offset used in the expected size below.
    Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 10, 0, 0, 0, 1, 0x01, 0xE0, 0xAA, 0xBB, 0xCC, 0xDD};
    auto chunk = smf::track(smf::join({{0x00, 0x90, 0x40, 0x50}, smf::endOfTrack}));
    file.insert(file.end(), chunk.begin(), chunk.end());
    auto result = Playback::parse(file);
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.expectedByteCount, 18 + static_cast<std::int64_t>(chunk.size()));
    EXPECT_EQ(messages(result), (std::vector<Bytes>{{0x90, 0x40, 0x50}}));
    EXPECT_TRUE(result.isComplete);
}

TEST(StandardMIDIFileReader, TimesFollowTheDivisionAndTheTempoChanges) {
    // 0x83 0x60 is 3 × 128 + 96 = 480 ticks, one quarter note, which lasts 0.5 s at the default
    // tempo of 500,000 microseconds.
    const Bytes noteAt480{0x83, 0x60, 0x90, 0x3C, 0x64};
    auto plain = Playback::parse(smf::file(0, 1, 480, {smf::track(smf::join({noteAt480, smf::endOfTrack}))}));
    EXPECT_EQ(times(plain), (std::vector<double>{0.5}));

    // The three bytes after the length 0x03 are the tempo in microseconds per quarter note:
    // 0x03D090 is 250,000, so the same 480 ticks take half as long.
    const Bytes tempo250000{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90};
    auto faster = Playback::parse(
        smf::file(0, 1, 480, {smf::track(smf::join({tempo250000, noteAt480, smf::endOfTrack}))}));
    EXPECT_EQ(times(faster), (std::vector<double>{0.25}));

    // Half a beat at 500,000, then a change to 1,000,000 for the next half beat: 0.25 + 0.5.
    const Bytes slowAt240{0x81, 0x70, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    // 0x81 0x70 is 240 ticks, counted from the tempo change, so the note falls on tick 480.
    const Bytes noteAfter240{0x81, 0x70, 0x90, 0x3C, 0x64};
    auto changed = Playback::parse(
        smf::file(0, 1, 480, {smf::track(smf::join({slowAt240, noteAfter240, smf::endOfTrack}))}));
    EXPECT_EQ(times(changed), (std::vector<double>{0.75}));
    // The same sum without a file: 240 ticks at 500,000 give 0.25 s and 240 more at 1,000,000 give
    // 0.5 s. The arguments are the tick, the tempo changes as tick and tempo pairs, and the
    // division.
    EXPECT_DOUBLE_EQ(Playback::seconds(480, {{0, 500000}, {240, 1000000}}, 480), 0.75);
    EXPECT_DOUBLE_EQ(Playback::seconds(480, {{0, 500000}, {0, 250000}}, 480),
                     0.25); // the last at a tick holds
}

// Three events share tick 16 (0x10): two from the first track and one from the second. The second
// track's event at tick 0 comes before them all, so tracks are merged by time first, and track
// order settles just the ties.
TEST(StandardMIDIFileReader, EventsAtOneTickPlayInTrackOrderThenFileOrder) {
    auto result = Playback::parse(smf::file(
        1, 2, 96,
        {smf::track(smf::join({{0x10, 0x91, 0x01, 0x01, 0x00, 0x92, 0x02, 0x02}, smf::endOfTrack})),
         smf::track(smf::join({{0x00, 0x93, 0x00, 0x00, 0x10, 0x94, 0x03, 0x03}, smf::endOfTrack}))}));
    EXPECT_EQ(
        messages(result),
        (std::vector<Bytes>{{0x93, 0x00, 0x00}, {0x91, 0x01, 0x01}, {0x92, 0x02, 0x02}, {0x94, 0x03, 0x03}}));
    EXPECT_EQ(result.completedTrackCount, 2);
}

TEST(StandardMIDIFileReader, OnlyChannelMessagesBecomeEventsAndRunningStatusSurvivesMetaEvents) {
    // A message without a status byte takes the last channel status: 0x3E 0x64 becomes a note-on
    // although a text event stands in between. The pitch bend brings its own status, so this data
    // does not test whether running status outlasts the escape and the system messages before it.
    const Bytes events{
        0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, // System Exclusive
        0x00, 0xFF, 0x03, 0x02, 'h',  'i',  // track name
        0x00, 0x90, 0x3C, 0x64,             // note-on
        0x00, 0xFF, 0x01, 0x01, 'x',        // text: running status unchanged
        0x00, 0x3E, 0x64,                   // running status 0x90
        0x00, 0xC1, 0x05,                   // program change, one data byte
        0x00, 0x06,                         // running status 0xC1
        0x00, 0xF7, 0x01, 0x00,             // escape
        0x00, 0xF2, 0x01, 0x02,             // song position: skipped
        0x00, 0xF6,                         // tune request: skipped
        0x00, 0xE0, 0x00, 0x40,             // pitch bend
    };
    auto result = Playback::parse(smf::file(0, 1, 96, {smf::track(smf::join({events, smf::endOfTrack}))}));
    EXPECT_EQ(messages(result),
              (std::vector<Bytes>{
                  {0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0xC1, 0x05}, {0xC1, 0x06}, {0xE0, 0x00, 0x40}}));
    EXPECT_TRUE(result.isComplete);
}

TEST(StandardMIDIFileReader, TrackEndsAndCutsDecideCompleteness) {
    // A chunk that has fully arrived counts as complete without its end-of-track event.
    auto noEnd = Playback::parse(smf::file(0, 1, 96, {smf::track({0x00, 0x90, 0x3C, 0x64})}));
    // The declared chunk length is enough to close the track when its bytes are all in.
    EXPECT_EQ(noEnd.completedTrackCount, 1);
    EXPECT_TRUE(noEnd.isComplete);

    // An end-of-track event read in a chunk that is cut short counts, and ends the walk.
    Bytes chunk = smf::track(smf::join({{0x00, 0x90, 0x3C, 0x64}, smf::endOfTrack, {0x00, 0x80, 0x3C}}));
    // The chunk loses its last byte, after the end-of-track event has been read in full. The
    // header announces two tracks, so one finished track does not complete the file.
    auto cut = smf::join({smf::file(1, 2, 96, {}), Bytes(chunk.begin(), chunk.end() - 1)});
    auto result = Playback::parse(cut);
    EXPECT_EQ(result.completedTrackCount, 1);
    EXPECT_FALSE(result.expectedByteCount); // the second chunk's header is not in yet
    EXPECT_FALSE(result.isComplete);

    // Without the end-of-track event, a cut chunk is not complete.
    auto open =
        Playback::parse(smf::join({smf::file(0, 1, 96, {}), Bytes(chunk.begin(), chunk.begin() + 14)}));
    // The 14 bytes are the 8-byte chunk header, the 4-byte note and half of the end-of-track
    // event. The file size is known all the same, because it comes from the declared chunk length
    // and not from the bytes received.
    EXPECT_EQ(open.completedTrackCount, 0);
    EXPECT_EQ(open.expectedByteCount, 14 + static_cast<std::int64_t>(chunk.size()));
    EXPECT_EQ(messages(open), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

// A delta time has at most four bytes. The fifth one here stops the reading of the track, so the
// note-off after it is lost while the note-on before it stays.
TEST(StandardMIDIFileReader, FiveByteDeltaTimeEndsTheTrackButKeepsEarlierEvents) {
    auto result = Playback::parse(smf::file(
        0, 1, 96, {smf::track({0x00, 0x90, 0x3C, 0x64, 0x81, 0x81, 0x81, 0x81, 0x01, 0x80, 0x3C, 0x00})}));
    EXPECT_EQ(messages(result), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    std::size_t position = 0;
    // Four bytes carry 4 × 7 = 28 bits, so this is the largest value. The position is passed by
    // reference and ends up just past the quantity.
    EXPECT_EQ(Playback::readVariableLengthQuantity(Bytes{0xFF, 0xFF, 0xFF, 0x7F}, position), 0x0FFFFFFF);
    EXPECT_EQ(position, 4u);
    position = 0;
    // The last byte still has its high bit set, so the quantity is unfinished and no value comes
    // back.
    EXPECT_FALSE(Playback::readVariableLengthQuantity(Bytes{0x81, 0x80}, position));
}

TEST(StandardMIDIFileReader, SizeIsKnownOnceTheLastChunkHeaderIsIn) {
    const Bytes file = smf::file(1, 2, 96, {smf::track(smf::endOfTrack), smf::track(smf::endOfTrack)});
    // The file header takes 14 bytes and the first chunk 8 + 4 = 12. With 7 of the second chunk's
    // 8 header bytes its length cannot be read yet; the eighth makes the full size known before
    // that chunk's data arrives. The arguments 6 and 2 are the header length and the track count.
    EXPECT_FALSE(Playback::expectedFileByteCount(ByteView(file).first(14 + 12 + 7), 6, 2));
    EXPECT_EQ(Playback::expectedFileByteCount(ByteView(file).first(14 + 12 + 8), 6, 2),
              static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(Playback::expectedFileByteCount(file, 6, 0), 14);
}

// ---- The playback ----

TEST(StandardMIDIFileStreamPlayback, SendsEachEventAtItsTimeAfterTheStart) {
    PlaybackFixture f;
    f.playback->append(noteFile());
    EXPECT_TRUE(f.playback->finishStream());
    EXPECT_EQ(f.reports(),
              (std::vector<std::pair<std::string, bool>>{{"MIDI file playback started", false}}));
    EXPECT_EQ(f.playback->expectedFileByteCount(), static_cast<std::int64_t>(noteFile().size()));
    EXPECT_EQ(f.playback->expectedFileTrackCount(), 1);
    EXPECT_EQ(f.playback->completedFileTrackCount(), 1);

    // Time is stepped to 1 ms before each event and then onto it: nothing at 99 ms, one send at
    // 100 and still one at 249, the second at 250. This catches both early and late sends.
    f.advance(99ms);
    EXPECT_TRUE(f.backend->sends().empty());
    f.advance(1ms);
    f.advance(149ms);
    ASSERT_EQ(f.backend->sends().size(), 1u);
    f.advance(1ms);
    auto sends = f.backend->sends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[0].bytes, (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(sends[0].at - ManualPlaybackClock::origin, 100ms);
    EXPECT_EQ(sends[1].bytes, (Bytes{0x80, 0x3C, 0x00}));
    EXPECT_EQ(sends[1].at - ManualPlaybackClock::origin, 250ms);
    EXPECT_EQ(f.backend->resets(), 0);
}

TEST(StandardMIDIFileStreamPlayback, IncompleteStreamsStopWithTheirReason) {
    const Bytes file = noteFile();
    // Announces two tracks and holds one. The size stays unknown without the second chunk header,
    // but the header gives the track count, so the reason is told in tracks.
    const Bytes twoTracksFirstOnly =
        smf::file(1, 2, 96, {smf::track(smf::join({{0x10, 0x90, 0x3C, 0x64}, smf::endOfTrack}))});
    struct Case {
        Bytes bytes;
        std::string reason;
        // Whether the bytes were enough to start the playback, in which case a start report comes
        // before the error.
        bool started;
    };
    const std::vector<Case> cases = {
        {Bytes(file.begin(), file.end() - 1),
         "MIDI file stream ended before the file was complete (" + std::to_string(file.size() - 1) + "/" +
             std::to_string(file.size()) + " bytes); playback stopped",
         true},
        {{'M', 'T', 'h', 'd'},
         "MIDI file stream ended before the file size was known; playback stopped",
         false},
        {Bytes(file.begin(), file.begin() + 13),
         "MIDI file stream ended before the file size was known; playback stopped", false},
        {smf::file(0, 1, 0x8000, {smf::track(smf::endOfTrack)}),
         "MIDI file stream ended before the file size was known; playback stopped", false},
        {twoTracksFirstOnly,
         "MIDI file stream ended before all tracks were complete (1/2 tracks); playback stopped", true},
    };
    // A fresh fixture per case keeps reports and resets apart. The clock stands still until after
    // finishStream, and the first notes of the started files are due later, at 100 ms and about 83
    // ms. The stop therefore comes before them, and ten more seconds must bring no send.
    for (const auto& c : cases) {
        PlaybackFixture f;
        f.playback->append(c.bytes);
        EXPECT_FALSE(f.playback->finishStream()) << c.reason;
        std::vector<std::pair<std::string, bool>> expected;
        if (c.started) {
            expected.emplace_back("MIDI file playback started", false);
        }
        expected.emplace_back(c.reason, true);
        EXPECT_EQ(f.reports(), expected);
        EXPECT_EQ(f.backend->resets(), 1);
        f.advance(10s);
        EXPECT_TRUE(f.backend->sends().empty()) << c.reason;
    }
}

TEST(StandardMIDIFileStreamPlayback, StopCancelsPendingEventsAndResetsOnlyWhenAsked) {
    for (bool reset : {false, true}) {
        PlaybackFixture f;
        f.playback->append(noteFile());
        ASSERT_TRUE(f.playback->finishStream());
        // The note-on has gone out by now and the note-off at 250 ms is pending, so the single
        // send counted below shows that stop cancelled it.
        f.advance(100ms);
        f.playback->stop(reset);
        f.advance(1s);
        EXPECT_EQ(f.backend->sends().size(), 1u);
        EXPECT_EQ(f.backend->resets(), reset ? 1 : 0);
        EXPECT_EQ(f.playback->completedFileTrackCount(), 1); // the figures stay
    }
}

TEST(StandardMIDIFileStreamPlayback, ACompleteFileAnnouncesItsEndOnceAfterItsLastEvent) {
    PlaybackFixture f;
    f.playback->append(noteFile());
    ASSERT_TRUE(f.playback->finishStream());
    f.advance(100ms);
    // One event has been sent but the last is still to come, so the end must not be announced yet.
    EXPECT_EQ(f.endings, 0);
    f.advance(150ms);
    ASSERT_EQ(f.backend->sends().size(), 2u);
    EXPECT_EQ(f.endings, 1);
    f.advance(1s);
    EXPECT_EQ(f.endings, 1);

    // A stopped playback, and a file that never completes, announce no end.
    for (bool complete : {true, false}) {
        // The two cases end differently: the complete file is stopped between its two events,
        // while the one short of a byte is refused by finishStream.
        PlaybackFixture stopped;
        Bytes file = noteFile();
        if (!complete) {
            file.pop_back();
        }
        stopped.playback->append(file);
        EXPECT_EQ(stopped.playback->finishStream(), complete);
        if (complete) {
            stopped.advance(100ms);
            stopped.playback->stop(false);
        }
        stopped.advance(1s);
        EXPECT_EQ(stopped.endings, 0) << complete;
    }
}

TEST(StandardMIDIFileStreamPlayback, FailedSendsAreIgnoredAndLaterEventsStillPlay) {
    PlaybackFixture f;
    // Set before any bytes arrive, so both sends fail. The second call still has to come, and the
    // single report is the start message, which means send errors are not reported.
    f.backend->failSends(TessarineMIDIError::sendFailed(-5));
    f.playback->append(noteFile());
    ASSERT_TRUE(f.playback->finishStream());
    f.advance(1s);
    EXPECT_EQ(f.backend->sendCalls(), 2);
    EXPECT_EQ(f.reports().size(), 1u);
}

TEST(StandardMIDIFileStreamPlayback, BytesArrivingInPiecesScheduleEveryEventOnceInTimeOrder) {
    // Track 1 has notes at 0, 0.5 and 1.0 s; track 2, arriving later, at 0.25 and 0.75 s.
    const Bytes file = smf::file(
        1, 2, 480,
        {smf::track(
             smf::join({{0x00, 0x90, 0x01, 0x01, 0x83, 0x60, 0x90, 0x03, 0x03, 0x83, 0x60, 0x90, 0x05, 0x05},
                        smf::endOfTrack})),
         smf::track(
             smf::join({{0x81, 0x70, 0x91, 0x02, 0x02, 0x83, 0x60, 0x91, 0x04, 0x04}, smf::endOfTrack}))});
    PlaybackFixture f;
    // File header, chunk header and the first track's 18 data bytes, 40 in all. The pieces end at
    // bytes 10, 30 and 40: the first cut falls inside the file header and the second between the
    // two data bytes of the second note.
    const std::size_t firstTrackEnd = 14 + 8 + 18;
    // Header and the first track in three pieces, then the second track.
    f.playback->append(ByteView(file).first(10));
    f.playback->append(ByteView(file).subspan(10, 20));
    f.playback->append(ByteView(file).subspan(30, firstTrackEnd - 30));
    // Waits without moving time: the note at 0 s is sent although the stream is unfinished and the
    // second track has not arrived.
    f.advance(0ms);
    EXPECT_EQ(f.backend->sends().size(), 1u);
    EXPECT_EQ(f.playback->completedFileTrackCount(), 1);
    EXPECT_FALSE(f.playback->expectedFileByteCount());
    f.playback->append(ByteView(file).subspan(firstTrackEnd));
    EXPECT_TRUE(f.playback->finishStream());
    f.clock->runFreely(); // each event is sent with its own time
    ASSERT_TRUE(f.backend->waitForSends(5));
    f.advance(0ms);
    auto sends = f.backend->sends();
    std::vector<Bytes> expected{
        {0x90, 0x01, 0x01}, {0x91, 0x02, 0x02}, {0x90, 0x03, 0x03}, {0x91, 0x04, 0x04}, {0x90, 0x05, 0x05}};
    ASSERT_EQ(f.backend->messages(), expected);
    // The second track arrived after playback had begun, yet its notes are timed from the same
    // start and fall between those of the first.
    EXPECT_EQ(sends[1].at - ManualPlaybackClock::origin, 250ms);
    EXPECT_EQ(sends[4].at - ManualPlaybackClock::origin, 1000ms);
    EXPECT_EQ(f.reports().size(), 1u); // started once
}

TEST(StandardMIDIFileStreamPlayback, AbsurdTimesAreKeptOnTheTimeLine) {
    // The slowest tempo, one tick per quarter note and the longest delta times, many times over.
    Bytes events{0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF};
    // Each delta is 268,435,455 ticks of about 16.8 s, or some 4.5 billion seconds. A signed
    // 64-bit count of nanoseconds ends near 9.2 billion, so the third event would already overflow
    // it.
    for (int i = 0; i < 64; ++i) {
        events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3C, 0x64});
    }
    const Bytes file = smf::file(0, 1, 1, {smf::track(smf::join({events, smf::endOfTrack}))});
    auto parsed = Playback::parse(file);
    ASSERT_EQ(parsed.events.size(), 64u);
    // The parser returns the time beyond the limit as it is, so the playback has to deal with it
    // when scheduling.
    EXPECT_GT(parsed.events.back().seconds, Playback::maximumEventSeconds);

    PlaybackFixture f;
    f.playback->append(file);
    EXPECT_TRUE(f.playback->finishStream());
    // A time that wrapped round to the past would be sent at once; after a whole year nothing may
    // have gone out.
    f.advance(std::chrono::hours(24 * 365));
    EXPECT_TRUE(f.backend->sends().empty());
    f.playback->stop(false);
}

TEST(StandardMIDIFileStreamPlayback, OnTheSystemClockEventsAreNeverEarly) {
    // Real time: the bounds allow any delay a loaded machine may add; the exact times are checked
    // on the manual clock above.
    auto system = MIDIPlaybackClock::system();
    std::mutex mutex;
    std::vector<std::pair<Bytes, MIDIPlaybackClock::TimePoint>> sends;
    std::condition_variable done;
    // Created after the mutex, list and condition variable that its send callback refers to, so it
    // is destroyed before them.
    auto playback = std::make_unique<Playback>(
        [&](ByteView m) {
            std::lock_guard lock(mutex);
            sends.emplace_back(Bytes(m.begin(), m.end()), system->now());
            done.notify_all();
            return TessarineMIDIResult();
        },
        [] { return TessarineMIDIResult(); }, [](const std::string&, bool) {}, system);
    // Read before append, and finished after finishStream, so the start of the playback lies
    // between the two. Lower bounds are counted from the first and upper bounds from the second.
    const auto appended = system->now();
    playback->append(noteFile());
    ASSERT_TRUE(playback->finishStream());
    const auto finished = system->now();
    std::unique_lock lock(mutex);
    // The predicate waits for both sends, since the first one also notifies. The lock stays held
    // while the list is read.
    ASSERT_TRUE(done.wait_for(lock, 60s, [&] { return sends.size() == 2; }));
    const std::chrono::milliseconds offsets[] = {100ms, 250ms};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_GE(sends[i].second, appended + offsets[i]);
        EXPECT_LE(sends[i].second, finished + offsets[i] + 20s);
    }
    EXPECT_EQ(sends[0].first, (Bytes{0x90, 0x3C, 0x64}));
}

TEST(StandardMIDIFileStreamPlayback, DestroyingItWithEventsPendingEndsItsThread) {
    PlaybackFixture f;
    f.playback->append(noteFile());
    ASSERT_TRUE(f.playback->finishStream());
    // Destroys the playback through its unique_ptr while both events are pending; this is not a
    // reset of the backend. The destructor must return, and moving the clock afterwards must cause
    // no send.
    f.playback.reset();
    f.clock->advance(1s);
    EXPECT_TRUE(f.backend->sends().empty());
    EXPECT_EQ(f.backend->resets(), 0);
}
