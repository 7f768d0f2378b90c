#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineHostField.h"
#include "common/Clock.h"
#include "common/Console.h"
#include "common/Observable.h"
#include "common/Scheduler.h"

class VirtualSerialTCPNetwork;

// What the virtual serial channels need of the host that owns them: the host's observable (their
// fields are announced as the host's), the way back to the guest, the end of an operation, the
// log, the MIDI channel's stream, the channels' command line and the services. The host implements
// it; nothing else of the host is reachable from the channels. All members are called on the
// engine's thread.
class VirtualSerialChannelsHost {
  public:
    virtual ~VirtualSerialChannelsHost() = default;

    // The host's observable: the channels' published fields notify through it.
    virtual common::Observable<TessarineHostField>& observable() = 0;

    // ---- Guest ----
    // Sends reply bytes to the guest.
    virtual void reply(ByteView data) = 0;
    // Ends the operation in progress: the guest's next byte starts a new operation.
    virtual void resetState() = 0;
    // Tells the transport that the operation in progress is over.
    virtual void notifyTransactionCompleted() = 0;
    // The guest answered a restart request: the whole guest session is reset (the channels'
    // own reset included).
    virtual void resetGuestSessionState() = 0;

    // ---- Log ----
    // A line for the activity log (unfiltered), and a report filtered and printed as the host's
    // own reports are.
    virtual void appendLogLine(const std::string& line) = 0;
    virtual void reportActivity(const std::string& message, bool isFrequent, bool isError) = 0;
    // The name of a get-status or set-status code as the log shows it ("SS.Close").
    virtual std::string ssCodeName(std::int64_t code) const = 0;

    // ---- MIDI channel ----
    // Bytes of a Standard MIDI File received on the MIDI channel in this stream.
    virtual std::int64_t midiFileBytesReceived() const = 0;
    // Completed and expected tracks of the running file playback.
    virtual std::pair<std::int64_t, std::int64_t> midiPlaybackTrackCounts() const = 0;
    // One guest write to the MIDI channel.
    virtual void handleMIDIData(ByteView data) = 0;
    // The MIDI channel closed: the buffered stream plays.
    virtual void finishMIDIStream() = 0;

    // ---- Command line of the plain channels ----
    // Bytes the guest typed on a channel without a bridge or window.
    virtual void editCommandLine(std::uint8_t channel, ByteView data) = 0;
    // Drops the channel's half-typed line.
    virtual void forgetCommandLine(std::uint8_t channel) = 0;

    // ---- Services ----
    virtual common::Scheduler& scheduler() const = 0;
    virtual const common::Clock& clock() const = 0;
    virtual common::Console& console() const = 0;
    // Makes the bridges' connections and listeners (never null).
    virtual std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork() const = 0;
};
