#pragma once

#include <string>

#include "Model/MIDI/MIDIDestinationService.h"

struct _snd_seq;
struct snd_midi_event;

// The system's MIDI destinations on the ALSA sequencer. Opening it creates the sequencer client
// "Tessarine MIDI" with one output port "Tessarine MIDI Output"; closing it removes both.
// Destinations are the ports of other clients that accept subscribed writes (synthesizers,
// hardware MIDI outputs, other programs' inputs). An endpoint is the client number times 256 plus
// the port number.
class AlsaSequencerDestinations : public MIDIDestinationService {
  public:
    // Throws std::runtime_error when the sequencer cannot be opened (for example without
    // /dev/snd/seq) or the client or port cannot be set up.
    AlsaSequencerDestinations();
    ~AlsaSequencerDestinations() override;
    AlsaSequencerDestinations(const AlsaSequencerDestinations&) = delete;
    AlsaSequencerDestinations& operator=(const AlsaSequencerDestinations&) = delete;

    std::vector<Endpoint> destinations() override;
    // "<client name>: <port name>".
    std::optional<std::string> displayName(Endpoint endpoint) override;
    // The port's own name.
    std::optional<std::string> name(Endpoint endpoint) override;
    // Returns 0, or ALSA's negative error code.
    std::int32_t send(Endpoint endpoint, std::span<const std::uint8_t> message) override;

    int clientId() const { return clientId_; }
    int portId() const { return portId_; }

  private:
    _snd_seq* seq_ = nullptr;
    snd_midi_event* encoder_ = nullptr;
    int clientId_ = -1;
    int portId_ = -1;
};
