/*
 * Separates a telnet peer's stream into guest bytes and negotiation replies, one byte at a time.
 * Parsing state lives in members, so one codec must see the chunks of one connection in order.
 * Data bytes, escaped 255s included, pass the line-ending filter, while option requests go to the
 * refusal logic.
 */
#include "Model/VirtualSerial/TelnetCodec.h"

TelnetCodec::Decoded TelnetCodec::decode(ByteView received) {
    Decoded result;
    for (const std::uint8_t byte : received) {
        switch (receiveState_) {
        case ReceiveState::data:
            if (byte == IAC) {
                receiveState_ = ReceiveState::iac;
            } else {
                appendDataByte(byte, result.payload);
            }
            break;
        case ReceiveState::iac:
            // WILL, WONT, DO and DONT are consecutive, 251 to 254, so a range test catches all
            // four.
            if (byte >= WILL && byte <= DONT) {
                optionCommand_ = byte;
                receiveState_ = ReceiveState::option;
            } else if (byte == SB) {
                receiveState_ = ReceiveState::subnegotiation;
            } else if (byte == IAC) {
                appendDataByte(IAC, result.payload);
                receiveState_ = ReceiveState::data;
            } else {
                // A two-byte command (NOP, GA, a stray SE, ...) carries nothing for the guest.
                receiveState_ = ReceiveState::data;
            }
            break;
        case ReceiveState::option:
            handleOption(optionCommand_, byte, result.replies);
            receiveState_ = ReceiveState::data;
            break;
        case ReceiveState::subnegotiation:
            if (byte == IAC) {
                receiveState_ = ReceiveState::subnegotiationIAC;
            }
            break;
        case ReceiveState::subnegotiationIAC:
            // Only IAC SE ends the block; an escaped 255 255 inside it goes back to skipping.
            receiveState_ = byte == SE ? ReceiveState::data : ReceiveState::subnegotiation;
            break;
        }
    }
    return result;
}

Bytes TelnetCodec::encode(ByteView data) {
    Bytes escaped;
    escaped.reserve(data.size());
    for (const std::uint8_t byte : data) {
        escaped.push_back(byte);
        if (byte == IAC) {
            escaped.push_back(IAC);
        }
    }
    return escaped;
}

void TelnetCodec::appendDataByte(std::uint8_t byte, Bytes& payload) {
    // The flag covers just the next data byte: 0D 0A 41 yields 0D 41, and 0D 0D 0A yields 0D 0D.
    if (discardLineEndingByteAfterCarriageReturn_) {
        discardLineEndingByteAfterCarriageReturn_ = false;
        if (byte == 0x00 || byte == 0x0A) {
            return;
        }
    }
    payload.push_back(byte);
    if (byte == 0x0D) {
        discardLineEndingByteAfterCarriageReturn_ = true;
    }
}

void TelnetCodec::handleOption(std::uint8_t command, std::uint8_t option, Bytes& replies) {
    if (command == WILL) {
        // The insert reports true only the first time, so a repeated WILL gets no second DONT and
        // the two ends cannot keep answering each other.
        if (option != optionSuppressGoAhead && refusedWillOptions_.insert(option).second) {
            replies.insert(replies.end(), {IAC, DONT, option});
        }
    } else if (command == DO) {
        // initialNegotiation already offers these two options, so a DO for them is agreement and
        // gets no reply.
        if (option != optionEcho && option != optionSuppressGoAhead &&
            refusedDoOptions_.insert(option).second) {
            replies.insert(replies.end(), {IAC, WONT, option});
        }
    }
    // WONT and DONT need no answer.
}
