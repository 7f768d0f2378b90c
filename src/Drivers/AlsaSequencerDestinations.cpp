/*
 * Lists the MIDI ports that other sequencer clients offer for writing, and sends messages to them
 * through one ALSA handle. The constructor opens the handle and then sets up the client name, port
 * and encoder; the destructor undoes this in reverse, since deleting the port needs the handle
 * open. destinations() packs client and port numbers into endpoints, which name(), displayName()
 * and send() unpack and look up anew, so a port that has since gone yields no name. Calls to
 * send() share one encoder without a lock and must not overlap.
 */
#include "Drivers/AlsaSequencerDestinations.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <mutex>
#include <stdexcept>

namespace {

constexpr const char* kClientName = "Tessarine MIDI";
constexpr const char* kPortName = "Tessarine MIDI Output";
constexpr unsigned kDestinationCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

// alsa-lib prints its own complaints (a missing /dev/snd/seq, for one) on standard error; the
// errors we raise say what failed, so they stay quiet.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void installQuietErrorHandler() {
    static std::once_flag once;
    // The handler is global to alsa-lib, so one installation covers every instance, including ones
    // constructed at the same time on different threads.
    std::call_once(once, [] { snd_lib_error_set_handler(quietAlsaErrors); });
}

// An endpoint of 32769 (128 * 256 + 1) gives client 128 here and port 1 in portOf().
int clientOf(MIDIDestinationService::Endpoint endpoint) {
    return static_cast<int>(endpoint >> 8);
}
int portOf(MIDIDestinationService::Endpoint endpoint) {
    return static_cast<int>(endpoint & 0xFF);
}

std::runtime_error failure(const std::string& what, int code) {
    return std::runtime_error(what + ": " + snd_strerror(code));
}

} // namespace

AlsaSequencerDestinations::AlsaSequencerDestinations() {
    installQuietErrorHandler();
    int rc = snd_seq_open(&seq_, "default", SND_SEQ_OPEN_OUTPUT, 0);
    if (rc < 0) {
        throw failure("The ALSA sequencer could not be opened", rc);
    }
    // The destructor does not run when a constructor throws, so the open handle has to be closed
    // here; that also removes the client and its port.
    auto closeAndThrow = [this](const std::string& what, int code) {
        if (encoder_) {
            snd_midi_event_free(encoder_);
        }
        snd_seq_close(seq_);
        throw failure(what, code);
    };
    if ((rc = snd_seq_set_client_name(seq_, kClientName)) < 0) {
        closeAndThrow("The MIDI client could not be named", rc);
    }
    clientId_ = snd_seq_client_id(seq_);
    portId_ = snd_seq_create_simple_port(seq_, kPortName, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (portId_ < 0) {
        closeAndThrow("The MIDI output port could not be created", portId_);
    }
    // Messages reach the encoder whole; the largest one it encodes (not SysEx) has three bytes.
    if ((rc = snd_midi_event_new(16, &encoder_)) < 0) {
        encoder_ = nullptr;
        closeAndThrow("The MIDI event encoder could not be created", rc);
    }
}

AlsaSequencerDestinations::~AlsaSequencerDestinations() {
    snd_midi_event_free(encoder_);
    snd_seq_delete_simple_port(seq_, portId_);
    snd_seq_close(seq_);
}

std::vector<MIDIDestinationService::Endpoint> AlsaSequencerDestinations::destinations() {
    std::vector<Endpoint> result;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The query finds the next number above the one given, so -1 lets the walk start at client 0.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq_, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == clientId_ || id == SND_SEQ_CLIENT_SYSTEM) {
            continue;
        }
        snd_seq_port_info_set_client(port, id);
        // Starts again below port 0 for each client; otherwise the walk would go on from the
        // previous client's last port.
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq_, port) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port);
            if ((caps & kDestinationCaps) != kDestinationCaps || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) {
                continue;
            }
            const int portNumber = snd_seq_port_info_get_port(port);
            // A port above 255 would spill into the client's bits: client 20, port 256 would read
            // back as client 21, port 0.
            if (portNumber < 0 || portNumber > 0xFF) {
                continue;
            }
            result.push_back(static_cast<Endpoint>(id) << 8 | static_cast<Endpoint>(portNumber));
        }
    }
    return result;
}

std::optional<std::string> AlsaSequencerDestinations::displayName(Endpoint endpoint) {
    auto portName = name(endpoint);
    if (!portName) {
        return std::nullopt;
    }
    snd_seq_client_info_t* client;
    snd_seq_client_info_alloca(&client);
    if (snd_seq_get_any_client_info(seq_, clientOf(endpoint), client) < 0) {
        return std::nullopt;
    }
    return std::string(snd_seq_client_info_get_name(client)) + ": " + *portName;
}

std::optional<std::string> AlsaSequencerDestinations::name(Endpoint endpoint) {
    snd_seq_port_info_t* port;
    snd_seq_port_info_alloca(&port);
    if (snd_seq_get_any_port_info(seq_, clientOf(endpoint), portOf(endpoint), port) < 0) {
        return std::nullopt;
    }
    const char* text = snd_seq_port_info_get_name(port);
    if (!text || !*text) {
        return std::nullopt;
    }
    return std::string(text);
}

std::int32_t AlsaSequencerDestinations::send(Endpoint endpoint, std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return -1;
    }
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    if (message.front() != 0xF0) {
        // Drops what an earlier message left in the encoder, such as running status or an
        // unfinished message, so that it cannot alter this one.
        snd_midi_event_reset_encode(encoder_);
        const long used =
            snd_midi_event_encode(encoder_, message.data(), static_cast<long>(message.size()), &event);
        if (used < 0) {
            return -1;
        }
    }
    if (message.front() == 0xF0 || event.type == SND_SEQ_EVENT_NONE) {
        // SysEx, and bytes the sequencer has no event for, travel as raw bytes: the sequencer
        // delivers a variable-length event's bytes to a MIDI port as they are.
        snd_seq_ev_clear(&event);
        // The event keeps only a pointer to the bytes, so message has to stay valid until the
        // output call below returns.
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(message.size()),
                             const_cast<std::uint8_t*>(message.data()));
    }
    snd_seq_ev_set_source(&event, portId_);
    snd_seq_ev_set_dest(&event, clientOf(endpoint), portOf(endpoint));
    // Direct events skip the sequencer's queues and are delivered at once.
    snd_seq_ev_set_direct(&event);
    const int rc = snd_seq_event_output_direct(seq_, &event);
    // Success yields a byte count, which becomes 0.
    return rc < 0 ? rc : 0;
}
