// fake_guest: plays the guest computer by hand. It listens on a loopback port, waits for the host
// to connect (for example `host_harness --tcp 127.0.0.1:PORT`), then reads commands from standard
// input, one per line:
//   5a 01             send these bytes (hex) and print what the host answers
//   readex D LSN      read sector LSN (decimal or 0x hex) of drive D, check the checksum, print it
//   time              ask the host for the time of day
//   close             close the connection and quit
// Replies are collected for --reply-ms milliseconds (default 300) after each send.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "FakeGuest.h"

namespace {

void usage() {
    std::fprintf(stderr, "usage: fake_guest [--port N] [--reply-ms MS]\n");
}

void printSector(const FakeGuest::Bytes& sector) {
    for (std::size_t row = 0; row < sector.size(); row += 16) {
        std::string text;
        for (std::size_t i = row; i < row + 16 && i < sector.size(); ++i) {
            text += (sector[i] >= 0x20 && sector[i] < 0x7F) ? static_cast<char>(sector[i]) : '.';
        }
        std::printf(
            "%04zx  %-47s  %s\n", row,
            FakeGuest::hex(std::span(sector).subspan(row, std::min<std::size_t>(16, sector.size() - row)))
                .c_str(),
            text.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    unsigned long port = 0;
    long replyMs = 300;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--reply-ms" && i + 1 < argc) {
            replyMs = std::strtol(argv[++i], nullptr, 10);
        } else {
            usage();
            return 2;
        }
    }
    if (port > 65535 || replyMs < 0) {
        usage();
        return 2;
    }
    try {
        FakeGuest guest(static_cast<std::uint16_t>(port));
        std::printf("Listening on 127.0.0.1:%u\n", guest.port());
        std::fflush(stdout);
        while (!guest.acceptHost(std::chrono::hours(1))) {
        }
        std::printf("Host connected\n");
        std::fflush(stdout);
        FakeGuest::Timeout window(replyMs);
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command.empty()) {
                continue;
            }
            if (command == "close" || command == "quit") {
                break;
            }
            if (command == "readex") {
                std::string drive, lsn;
                words >> drive >> lsn;
                auto read =
                    guest.readSector(static_cast<std::uint8_t>(std::strtoul(drive.c_str(), nullptr, 0)),
                                     static_cast<std::uint32_t>(std::strtoul(lsn.c_str(), nullptr, 0)));
                if (!read) {
                    std::printf("no answer\n");
                } else {
                    printSector(read->sector);
                    std::printf("status %u\n", read->status);
                }
            } else if (command == "time") {
                guest.send({0x23});
                auto reply = guest.receive(6);
                if (!reply) {
                    std::printf("no answer\n");
                } else {
                    auto& t = *reply;
                    std::printf("%d/%u/%u %u:%02u:%02u\n", 1900 + t[0], t[1], t[2], t[3], t[4], t[5]);
                }
            } else if (auto bytes = FakeGuest::parseHex(line)) {
                if (!guest.send(*bytes)) {
                    std::printf("connection closed\n");
                    break;
                }
                auto reply = guest.receiveSome(window);
                std::printf("<- %s\n", reply.empty() ? "(nothing)" : FakeGuest::hex(reply).c_str());
            } else {
                std::printf("unknown command: %s\n", line.c_str());
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fake_guest: %s\n", error.what());
        return 1;
    }
    return 0;
}
