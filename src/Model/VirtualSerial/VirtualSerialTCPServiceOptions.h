#pragma once

#include <span>
#include <string>

// The options given to "tcp listen" after the port.
struct VirtualSerialTCPServiceOptions {
    // Accepted connections speak telnet.
    bool telnet = false;

    bool operator==(const VirtualSerialTCPServiceOptions&) const = default;

    // telnet is set when any word, in any case, is "telnet"; other words are ignored.
    static VirtualSerialTCPServiceOptions fromArguments(std::span<const std::string> arguments) {
        VirtualSerialTCPServiceOptions options;
        for (const auto& word : arguments) {
            std::string lower = word;
            for (char& c : lower) {
                if (c >= 'A' && c <= 'Z') {
                    c = static_cast<char>(c - 'A' + 'a');
                }
            }
            if (lower == "telnet") {
                options.telnet = true;
            }
        }
        return options;
    }
};
