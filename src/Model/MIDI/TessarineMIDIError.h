#pragma once

#include <cstdint>
#include <string>
#include <utility>

// A failure of a MIDI output backend. Each case carries its fixed user-facing message.
class TessarineMIDIError {
  public:
    enum class Kind { unavailable, invalidDestination, sendFailed };

    // The payload text is the message itself ("MIDI is not available on this platform.", ...).
    static TessarineMIDIError unavailable(std::string text) {
        return TessarineMIDIError(Kind::unavailable, std::move(text), 0);
    }
    static TessarineMIDIError invalidDestination(std::int64_t index) {
        return TessarineMIDIError(Kind::invalidDestination, {}, index);
    }
    // The platform status code of a failed send (signed 32-bit).
    static TessarineMIDIError sendFailed(std::int32_t status) {
        return TessarineMIDIError(Kind::sendFailed, {}, status);
    }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::int64_t code() const { return code_; }

    std::string errorDescription() const {
        switch (kind_) {
        case Kind::unavailable:
            return text_;
        case Kind::invalidDestination:
            return "MIDI output device #" + std::to_string(code_) + " is not available.";
        case Kind::sendFailed:
            return "MIDI send failed with ALSA status " + std::to_string(code_) + ".";
        }
        return text_;
    }

    bool operator==(const TessarineMIDIError&) const = default;

    // The message of the unavailable backend.
    static constexpr const char* notAvailableMessage = "MIDI is not available on this platform.";

  private:
    TessarineMIDIError(Kind kind, std::string text, std::int64_t code)
        : kind_(kind), text_(std::move(text)), code_(code) {}
    Kind kind_;
    std::string text_;
    std::int64_t code_;
};
