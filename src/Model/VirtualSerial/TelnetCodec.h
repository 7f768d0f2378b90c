#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "Model/Engine/TessarineBytes.h"

// The telnet side of a TCP bridge. Decoding strips telnet commands from what a peer sends, folds
// CR NUL and CR LF into a single CR, and produces the refusals of options the host does not
// support (each option refused once per connection). Encoding doubles every 255 (IAC) byte.
// The decoder keeps its state between chunks, so a sequence split across receives is handled.
class TelnetCodec {
  public:
    // Telnet command bytes.
    static constexpr std::uint8_t SE = 240;
    static constexpr std::uint8_t SB = 250;
    static constexpr std::uint8_t WILL = 251;
    static constexpr std::uint8_t WONT = 252;
    static constexpr std::uint8_t DO = 253;
    static constexpr std::uint8_t DONT = 254;
    static constexpr std::uint8_t IAC = 255;
    // Options the host takes part in.
    static constexpr std::uint8_t optionEcho = 1;
    static constexpr std::uint8_t optionSuppressGoAhead = 3;
    static constexpr std::uint8_t optionLinemode = 34;

    // The host's opening: it will echo and suppress go-ahead, asks the peer to suppress
    // go-ahead, and refuses line mode, so the peer sends character at a time.
    static constexpr std::array<std::uint8_t, 12> initialNegotiation{
        IAC, WILL, optionEcho,            //
        IAC, WILL, optionSuppressGoAhead, //
        IAC, DO,   optionSuppressGoAhead, //
        IAC, DONT, optionLinemode,
    };

    struct Decoded {
        Bytes payload; // bytes for the guest
        Bytes replies; // bytes to send back to the peer as they are
    };

    // Decodes one received chunk.
    Decoded decode(ByteView received);
    // Escapes bytes the guest sends: every 255 is written twice. Uses no codec state.
    static Bytes encode(ByteView data);

  private:
    enum class ReceiveState { data, iac, option, subnegotiation, subnegotiationIAC };

    void appendDataByte(std::uint8_t byte, Bytes& payload);
    void handleOption(std::uint8_t command, std::uint8_t option, Bytes& replies);

    ReceiveState receiveState_ = ReceiveState::data;
    // The WILL, WONT, DO or DONT whose option byte comes next (state option).
    std::uint8_t optionCommand_ = 0;
    // The last payload byte was CR, so a following NUL or LF is dropped.
    bool discardLineEndingByteAfterCarriageReturn_ = false;
    // Options for which a DONT has been sent.
    std::set<std::uint8_t> refusedWillOptions_;
    // Options for which a WONT has been sent.
    std::set<std::uint8_t> refusedDoOptions_;
};
