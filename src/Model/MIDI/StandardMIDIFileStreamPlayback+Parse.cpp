// The Standard MIDI File reader of the playback: header, track chunks, events and tempo map. It
// reads whatever part of the file has arrived; an incomplete file gives the events found so far.
#include <algorithm>

#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"

namespace {

using Playback = StandardMIDIFileStreamPlayback;

constexpr std::int64_t defaultMicrosecondsPerQuarter = 500000;

// The array has five elements because a four-letter literal ends in a zero, which is not compared.
// Testing the size first keeps size() - 4 from wrapping around; in 14 bytes a tag can start at 10
// at the latest.
bool hasTag(ByteView data, std::size_t at, const char (&tag)[5]) {
    if (data.size() < 4 || at > data.size() - 4) {
        return false;
    }
    return std::equal(tag, tag + 4, data.begin() + static_cast<std::ptrdiff_t>(at));
}

// How many bytes of `data` are there from `from`, as a count that cannot go negative.
std::size_t available(ByteView data, std::size_t from) {
    return from < data.size() ? data.size() - from : 0;
}

} // namespace

// Big-endian: 01 E0 gives 480. The caller must have checked that both bytes are there.
std::uint16_t StandardMIDIFileStreamPlayback::readUInt16(ByteView data, std::size_t at) {
    return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted left by 24 would not
// fit a signed int. The caller checks that four bytes are there.
std::uint32_t StandardMIDIFileStreamPlayback::readUInt32(ByteView data, std::size_t at) {
    return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
           (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
}

// Each byte adds seven bits, and a set high bit says another follows: 81 48 gives 1 * 128 + 72 =
// 200. Four bytes reach at most 268435455. On failure `position` has already moved past the bytes
// read.
std::optional<std::int64_t>
StandardMIDIFileStreamPlayback::readVariableLengthQuantity(ByteView data, std::size_t& position) {
    std::int64_t value = 0;
    for (std::size_t length = 1; length <= 4; ++length) {
        if (position >= data.size()) {
            return std::nullopt;
        }
        std::uint8_t byte = data[position++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt; // a fifth byte would follow
}

// Meant for channel statuses 0x80 to 0xEF; program change and channel pressure are the ones with a
// single data byte.
std::size_t StandardMIDIFileStreamPlayback::channelDataByteCount(std::uint8_t status) {
    return status >= 0xC0 && status <= 0xDF ? 1 : 2;
}

std::size_t StandardMIDIFileStreamPlayback::systemDataByteCount(std::uint8_t status) {
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

// Hops from chunk header to chunk header by the declared lengths, so the last track's data need
// not have arrived. With a header length of 6 and one track of 20 bytes, the total is 14 + 8 + 20
// = 42, known once 22 bytes are in.
std::optional<std::int64_t> StandardMIDIFileStreamPlayback::expectedFileByteCount(ByteView data,
                                                                                  std::int64_t headerLength,
                                                                                  std::int64_t trackCount) {
    std::int64_t offset = headerLength + 8;
    const auto size = static_cast<std::int64_t>(data.size());
    for (std::int64_t track = 0; track < trackCount; ++track) {
        if (size < offset + 8) {
            return std::nullopt; // the size cannot be told before the last chunk header is in
        }
        if (!hasTag(data, static_cast<std::size_t>(offset), "MTrk")) {
            return std::nullopt;
        }
        offset += 8 + readUInt32(data, static_cast<std::size_t>(offset) + 4);
    }
    return offset;
}

StandardMIDIFileStreamPlayback::TrackParseResult
StandardMIDIFileStreamPlayback::parseTrack(ByteView track, std::int64_t& order) {
    return parseTrack(track, order, ParseLimits{});
}

StandardMIDIFileStreamPlayback::ParseResult StandardMIDIFileStreamPlayback::parse(ByteView data) {
    return parse(data, ParseLimits{});
}

// Ticks start at zero in each track, but `order` runs on across tracks through the reference.
// Input that ends inside an event breaks the loop and keeps the events before it; isComplete is
// set only by an end-of-track event.
StandardMIDIFileStreamPlayback::TrackParseResult
StandardMIDIFileStreamPlayback::parseTrack(ByteView track, std::int64_t& order, ParseLimits limits) {
    TrackParseResult result;
    const std::size_t size = track.size();
    std::size_t position = 0;
    std::int64_t tick = 0;
    std::optional<std::uint8_t> runningStatus;
    // False when the event budget is spent: the event is not kept and the parse ends.
    auto addEvent = [&](std::uint8_t status, std::size_t dataStart, std::size_t dataCount) {
        // As `order` counts over all tracks, the budget covers the whole file. With a maximum of
        // 2, the third event finds `order` at 2 and stops the parse.
        if (static_cast<std::uint64_t>(order) >= limits.maximumEvents) {
            result.stoppedByLimits = true;
            return false;
        }
        result.events.push_back(
            {tick, static_cast<EventIndex>(order++), Message(status, track.subspan(dataStart, dataCount))});
        return true;
    };
    // Looked at every few thousand steps: raised by a stop that should not wait for the whole track.
    std::size_t steps = 0;
    auto abandoned = [&] {
        // The mask lets the flag be read on every 16384th step only. Relaxed order is enough
        // because no other data is read on the strength of the flag.
        if (limits.abandon && (++steps & 0x3FFF) == 0 && limits.abandon->load(std::memory_order_relaxed)) {
            result.stoppedByLimits = true;
            return true;
        }
        return false;
    };
    // Reads a variable-length length and checks that its data is all there; moves past the length.
    auto readLength = [&](std::size_t& at) -> std::optional<std::size_t> {
        auto length = readVariableLengthQuantity(track, at);
        if (!length || static_cast<std::uint64_t>(*length) > available(track, at)) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(*length);
    };

    while (position < size && !abandoned()) {
        auto delta = readVariableLengthQuantity(track, position);
        if (!delta) {
            break;
        }
        tick += *delta;
        if (position >= size) {
            break;
        }
        const std::uint8_t byte = track[position];
        if (byte >= 0x80 && byte <= 0xEF) {
            runningStatus = byte;
            const std::size_t count = channelDataByteCount(byte);
            if (available(track, position + 1) < count) {
                break;
            }
            if (!addEvent(byte, position + 1, count)) {
                break;
            }
            position += 1 + count;
        } else if (byte < 0x80) {
            // Running status: this byte is already the first data byte, so the data starts at
            // `position` and not one later. In 90 3C 40 00 3E 40 the second event has delta 00 and
            // reuses 90 for 3E 40.
            if (!runningStatus) {
                break;
            }
            const std::size_t count = channelDataByteCount(*runningStatus);
            if (available(track, position) < count) {
                break;
            }
            if (!addEvent(*runningStatus, position, count)) {
                break;
            }
            position += count;
        } else if (byte == 0xF0 || byte == 0xF7) {
            // SysEx data is skipped by its length and gives no event. Its delta is already in
            // `tick`, so later events keep their time.
            std::size_t at = position + 1;
            auto length = readLength(at);
            if (!length) {
                break;
            }
            position = at + *length;
        } else if (byte == 0xFF) {
            if (available(track, position + 1) < 1) {
                break;
            }
            const std::uint8_t type = track[position + 1];
            std::size_t at = position + 2;
            auto length = readLength(at);
            if (!length) {
                break;
            }
            // Type 0x2F ends the track. Type 0x51 carries the tempo as three big-endian bytes: 07
            // A1 20 is 500000 microseconds per quarter note. Other meta events are passed over by
            // length.
            if (type == 0x2F && *length == 0) {
                result.isComplete = true;
            } else if (type == 0x51 && *length == 3) {
                const std::int64_t tempo = (std::int64_t(track[at]) << 16) |
                                           (std::int64_t(track[at + 1]) << 8) | std::int64_t(track[at + 2]);
                result.tempoEvents.push_back({tick, tempo});
            }
            position = at + *length;
        } else {
            // Remaining system statuses are stepped over with their data bytes and leave no event.
            const std::size_t count = systemDataByteCount(byte);
            if (available(track, position + 1) < count) {
                break;
            }
            position += 1 + count;
        }
    }
    return result;
}

// Adds up the stretches between tempo changes, each at the tempo then in force. With division 480
// and a change from 500000 to 250000 at tick 480, tick 960 falls at 0.5 + 0.25 = 0.75 seconds. The
// map must be sorted by tick and the division must not be zero.
double StandardMIDIFileStreamPlayback::seconds(std::int64_t tick, const std::vector<TempoEvent>& tempoMap,
                                               std::int64_t division) {
    double tempo = defaultMicrosecondsPerQuarter;
    std::int64_t lastTick = 0;
    double sum = 0;
    for (const auto& change : tempoMap) {
        if (change.tick > tick) {
            continue;
        }
        sum += tempo * double(change.tick - lastTick) / 1000000.0 / double(division);
        tempo = double(change.microsecondsPerQuarter);
        lastTick = change.tick;
    }
    return sum + tempo * double(tick - lastTick) / 1000000.0 / double(division);
}

// Reads the header, parses the tracks one after another, then merges their events by tick and
// gives each its time in seconds. A header that is absent or not fully in returns early without
// setting a failure; unsupported timing, a wrong track tag and a reached limit do set one.
StandardMIDIFileStreamPlayback::ParseResult StandardMIDIFileStreamPlayback::parse(ByteView data,
                                                                                  ParseLimits limits) {
    ParseResult result;
    const auto size = static_cast<std::int64_t>(data.size());
    // 14 bytes are the tag, the length field and the six header bytes read below. A longer header
    // is accepted, as the tracks are looked for at headerLength + 8.
    if (size < 14 || !hasTag(data, 0, "MThd")) {
        return result;
    }
    const std::int64_t headerLength = readUInt32(data, 4);
    if (headerLength < 6 || size < headerLength + 8) {
        return result;
    }
    const std::int64_t trackCount = readUInt16(data, 10);
    const std::int64_t division = readUInt16(data, 12);
    // A set high bit means SMPTE time code instead of ticks per quarter note, which the time
    // formula cannot use. Zero would end up as a divisor.
    if (trackCount == 0 || division == 0 || (division & 0x8000) != 0) {
        result.failure = TessarineMIDIError::unavailable(unsupportedTimingMessage);
        return result;
    }
    const auto expected = expectedFileByteCount(data, headerLength, trackCount);
    const bool bytesComplete = expected && size >= *expected;

    // Seeds the map so that events before the first tempo change have a tempo. The stable sort
    // keeps this entry ahead of a change the file makes at tick 0, so the file's own tempo wins.
    std::vector<TempoEvent> tempoMap{{0, defaultMicrosecondsPerQuarter}};
    struct Found {
        TrackEvent event;
        EventIndex track;
        EventIndex indexInTrack;
    };
    std::vector<Found> found;
    std::int64_t order = 0;
    std::int64_t completed = trackCount;
    std::int64_t offset = headerLength + 8;
    for (std::int64_t track = 0; track < trackCount; ++track) {
        if (size < offset + 8) {
            completed = track;
            break;
        }
        if (!hasTag(data, static_cast<std::size_t>(offset), "MTrk")) {
            ParseResult failed;
            failed.failure = TessarineMIDIError::unavailable(invalidTrackHeaderMessage);
            return failed;
        }
        const std::int64_t end = offset + 8 + readUInt32(data, static_cast<std::size_t>(offset) + 4);
        const auto from = static_cast<std::size_t>(offset + 8);
        // The span is cut to the bytes that have arrived. The check above ensures `from` is not
        // beyond `size`, so the subtraction cannot wrap.
        auto parsed = parseTrack(data.subspan(from, static_cast<std::size_t>(std::min(end, size)) - from),
                                 order, limits);
        if (parsed.stoppedByLimits) {
            ParseResult failed;
            // Both limits raise the same flag, so the event count tells them apart. Events of
            // earlier tracks are discarded too, because a fresh result is returned.
            const bool overBudget = static_cast<std::uint64_t>(order) >= limits.maximumEvents;
            failed.exceedsEventBudget = overBudget;
            failed.failure = TessarineMIDIError::unavailable(overBudget ? tooManyEventsMessage : "abandoned");
            return failed;
        }
        found.reserve(found.size() + parsed.events.size()); // exact: no spare room at the cap
        for (std::size_t i = 0; i < parsed.events.size(); ++i) {
            found.push_back({parsed.events[i], static_cast<EventIndex>(track), static_cast<EventIndex>(i)});
        }
        parsed.events = std::vector<TrackEvent>(); // released before the next track is read
        tempoMap.insert(tempoMap.end(), parsed.tempoEvents.begin(), parsed.tempoEvents.end());
        if (size < end) {
            // A track whose declared bytes are not all in still counts as completed if its
            // end-of-track event was seen. No later chunk can be present, so the loop ends.
            completed = parsed.isComplete ? track + 1 : track;
            break;
        }
        offset = end;
    }

    std::stable_sort(tempoMap.begin(), tempoMap.end(),
                     [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    // On equal ticks the reading order decides, so events of track 0 come before those of track 1
    // and a track's own events keep their sequence.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.event.tick != b.event.tick ? a.event.tick < b.event.tick : a.event.order < b.event.order;
    });

    // The events are in tick order, so one sweep through the tempo map times them all. The sum
    // grows by the same terms in the same order as seconds() adds them, so the times are the same.
    result.events.reserve(found.size());
    double tempo = defaultMicrosecondsPerQuarter;
    std::int64_t lastTick = 0;
    double sum = 0;
    std::size_t nextTempo = 0;
    for (auto& item : found) {
        // Takes in changes up to and including the event's own tick. `nextTempo` only moves
        // forward, which works because both lists are sorted by tick.
        while (nextTempo < tempoMap.size() && tempoMap[nextTempo].tick <= item.event.tick) {
            const auto& change = tempoMap[nextTempo++];
            sum += tempo * double(change.tick - lastTick) / 1000000.0 / double(division);
            tempo = double(change.microsecondsPerQuarter);
            lastTick = change.tick;
        }
        const double at = sum + tempo * double(item.event.tick - lastTick) / 1000000.0 / double(division);
        result.events.push_back(
            {at, item.event.tick, item.event.order, item.track, item.indexInTrack, item.event.bytes});
    }
    // Either sign is enough: all declared bytes are in, or every track was completed, even where
    // the last one declares more bytes than have arrived.
    result.isComplete = bytesComplete || completed >= trackCount;
    result.expectedByteCount = expected;
    result.completedTrackCount = completed;
    result.expectedTrackCount = trackCount;
    return result;
}
