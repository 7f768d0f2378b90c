// end_to_end_guest: the guest computer of the end-to-end test. It listens on a free loopback port,
// prints "port N", and then runs one command per line from standard input, answering each with one
// line that starts with "ok" or "error":
//   accept                 wait for the host to connect
//   read D LSN             read a sector; "ok STATUS FIRST16HEX"
//   sector D LSN           read a sector; "ok STATUS HEX" of all its bytes
//   write D LSN BYTE       write a sector filled with BYTE (hex); "ok STATUS"
//   open CH                open a channel (hex, e.g. 02 or 81)
//   type CH TEXT...        write TEXT and a carriage return on the channel
//   expect CH TEXT...      poll until what the channel delivered contains TEXT; "ok DELIVERED"
//   close                  close the connection
// Every wait is bounded (generous, for a loaded machine), so the test fails instead of hanging.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "FakeGuest.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr FakeGuest::Timeout wait{60000};

void answer(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string rest(std::istringstream& words) {
    std::string text;
    std::getline(words, text);
    if (!text.empty() && text.front() == ' ') {
        text.erase(0, 1);
    }
    return text;
}

// What the delivered bytes look like on one line.
std::string printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            shown += '.';
        }
    }
    return shown;
}

std::string expectOnChannel(FakeGuest& guest, std::uint8_t channel, const std::string& expected) {
    std::string received;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        if (!guest.send({0x43})) {
            return "error connection closed";
        }
        const auto reply = guest.receive(2, wait);
        if (!reply) {
            return "error no poll reply";
        }
        const std::uint8_t code = (*reply)[0];
        const std::uint8_t value = (*reply)[1];
        if (code == 0 && value == 0) {
            // Nothing waiting yet: the host may still be working on the command.
            guest.receiveSome(FakeGuest::Timeout(50));
        } else if (code == channel + 1) {
            received.push_back(static_cast<char>(value));
        } else if (code == static_cast<std::uint8_t>(channel + 0x11)) {
            if (!guest.send({0x63, channel, value})) {
                return "error connection closed";
            }
            const auto bytes = guest.receive(value, wait);
            if (!bytes) {
                return "error block read";
            }
            received.append(bytes->begin(), bytes->end());
        } else if (code >= 0x11 && code <= 0x1F) {
            guest.send({0x63, static_cast<std::uint8_t>(code - 0x11), value});
            guest.receive(value, wait);
        }
        if (received.find(expected) != std::string::npos) {
            return "ok " + printable(received);
        }
    }
    return "error channel gave \"" + printable(received) + "\"";
}

std::string run(FakeGuest& guest, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "accept") {
        return guest.acceptHost(wait) ? "ok" : "error the host did not connect";
    }
    if (command == "read" || command == "sector") {
        unsigned drive = 0, lsn = 0;
        words >> drive >> lsn;
        const auto read = guest.readSector(static_cast<std::uint8_t>(drive), lsn, wait);
        if (!read) {
            return "error no answer";
        }
        const std::span sector(read->sector);
        return "ok " + std::to_string(read->status) + " " +
               FakeGuest::hex(command == "read" ? sector.first(16) : sector);
    }
    if (command == "write") {
        unsigned drive = 0, lsn = 0;
        std::string byte;
        words >> drive >> lsn >> byte;
        const auto value = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
        FakeGuest::Bytes frame{0x57, static_cast<std::uint8_t>(drive), static_cast<std::uint8_t>(lsn >> 16),
                               static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)};
        const FakeGuest::Bytes sector(256, value);
        frame.insert(frame.end(), sector.begin(), sector.end());
        const std::uint16_t sum = FakeGuest::checksum(sector);
        frame.push_back(static_cast<std::uint8_t>(sum >> 8));
        frame.push_back(static_cast<std::uint8_t>(sum));
        if (!guest.send(frame)) {
            return "error connection closed";
        }
        const auto status = guest.receive(1, wait);
        return status ? "ok " + std::to_string((*status)[0]) : "error no answer";
    }
    if (command == "open" || command == "type" || command == "expect") {
        std::string channelText;
        words >> channelText;
        const auto channel = static_cast<std::uint8_t>(std::stoul(channelText, nullptr, 16));
        if (command == "open") {
            return guest.send({0x45, channel}) ? "ok" : "error connection closed";
        }
        const std::string text = rest(words);
        if (command == "expect") {
            return expectOnChannel(guest, channel, text);
        }
        const std::string typed = text + "\r";
        // Built byte by byte: g++ 12 wrongly sees the three-byte list plus insert as out of bounds.
        FakeGuest::Bytes frame;
        frame.reserve(3 + typed.size());
        frame.push_back(0x64);
        frame.push_back(channel);
        frame.push_back(static_cast<std::uint8_t>(typed.size()));
        frame.insert(frame.end(), typed.begin(), typed.end());
        return guest.send(frame) ? "ok" : "error connection closed";
    }
    if (command == "close") {
        guest.closeConnection();
        return "ok";
    }
    return "error unknown command: " + line;
}

} // namespace

int main() {
    try {
        FakeGuest guest;
        answer("port " + std::to_string(guest.port()));
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) {
                answer(run(guest, line));
            }
        }
    } catch (const std::exception& error) {
        answer(std::string("error ") + error.what());
        return 1;
    }
    return 0;
}
