#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The system's MIDI destinations (hardware ports and other programs' MIDI inputs) as the
// destination backend uses them. src/Drivers implements it on the ALSA sequencer; tests use fakes.
class MIDIDestinationService {
  public:
    // Identifies one destination for as long as it exists.
    using Endpoint = std::uint32_t;

    virtual ~MIDIDestinationService() = default;

    // The destinations as they are now, in the system's order.
    virtual std::vector<Endpoint> destinations() = 0;
    // The name meant for display, when the system has one.
    virtual std::optional<std::string> displayName(Endpoint endpoint) = 0;
    // The plain name, when the system has one.
    virtual std::optional<std::string> name(Endpoint endpoint) = 0;
    // Sends one whole MIDI message at once. Returns 0 on success, else the system's status code
    // (-1 when the message could not be put into a packet at all).
    virtual std::int32_t send(Endpoint endpoint, std::span<const std::uint8_t> message) = 0;
};
