/*
 * Records MIDI traffic in structs that each double holds through a shared_ptr, so a test that
 * keeps the pointer can prepare the state beforehand and read it even after the double has been
 * handed over or destroyed. Sampler calls become lines of text, while sends to a destination keep
 * their raw bytes next to the endpoint. Failures are scripted through optional fields, one making
 * a start throw and the other giving a single send a chosen status.
 */
#pragma once

// Test doubles of the MIDI platform: a sampler that records what it is asked to play, and a set of
// system MIDI destinations held in memory that records what is sent to them.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Model/MIDI/MIDIDestinationService.h"
#include "Model/MIDI/MIDISampler.h"

class RecordingSampler : public MIDISampler {
  public:
    struct Calls {
        std::vector<std::string> log; // one line per call, e.g. "event 90 3C 64", "cc 123 0 ch 0"
        // True from the outset, so a test of code that starts a stopped sampler has to set it to
        // false first.
        bool running = true;
        int starts = 0;
        std::optional<std::string> startFailure; // start() throws this text when set
    };

    explicit RecordingSampler(std::shared_ptr<Calls> calls = std::make_shared<Calls>())
        : calls_(std::move(calls)) {}

    bool isRunning() const override { return calls_->running; }
    void start() override {
        // Counted before the failure check, so failed attempts are included; a throw leaves
        // `running` as it was, and later calls throw too until `startFailure` is cleared.
        ++calls_->starts;
        if (calls_->startFailure) {
            throw std::runtime_error(*calls_->startFailure);
        }
        calls_->running = true;
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1) override {
        calls_->log.push_back("event " + hex({status, data1}));
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        calls_->log.push_back("event " + hex({status, data1, data2}));
    }
    void sendMIDISysExEvent(std::span<const std::uint8_t> message) override {
        calls_->log.push_back("sysex " + hex(std::vector<std::uint8_t>(message.begin(), message.end())));
    }
    void sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) override {
        // These numbers are decimal, unlike the hex of the event lines: controller 7, value 100,
        // channel 2 gives "cc 7 100 ch 2".
        calls_->log.push_back("cc " + std::to_string(controller) + " " + std::to_string(value) + " ch " +
                              std::to_string(channel));
    }

    std::shared_ptr<Calls> calls() const { return calls_; }

    // Two uppercase digits per byte, high half first, separated by single spaces: 0x90, 0x3C gives
    // "90 3C". No bytes give an empty string.
    static std::string hex(const std::vector<std::uint8_t>& bytes) {
        static const char* digits = "0123456789ABCDEF";
        std::string text;
        for (auto b : bytes) {
            if (!text.empty()) {
                text += ' ';
            }
            text += digits[b >> 4];
            text += digits[b & 0x0F];
        }
        return text;
    }

  private:
    std::shared_ptr<Calls> calls_;
};

class FakeMIDIDestinations : public MIDIDestinationService {
  public:
    struct Destination {
        Endpoint endpoint;
        std::optional<std::string> displayName;
        std::optional<std::string> name;
    };
    struct State {
        std::vector<Destination> destinations;
        // Every message sent, with the endpoint it went to.
        std::vector<std::pair<Endpoint, std::vector<std::uint8_t>>> sent;
        // send() answers this status for the n-th message (counting from 0) when set.
        std::optional<std::pair<std::size_t, std::int32_t>> failAt;
        // Failed sends count as well, so this can exceed the size of `sent`.
        std::size_t sendCalls = 0;
    };

    explicit FakeMIDIDestinations(std::shared_ptr<State> state = std::make_shared<State>())
        : state_(std::move(state)) {}

    // Destinations named "<prefix> 1", "<prefix> 2", ... with endpoints 101, 102, ...
    static std::shared_ptr<State> named(std::vector<std::string> names) {
        auto state = std::make_shared<State>();
        Endpoint endpoint = 101;
        for (auto& n : names) {
            // Each string is used whole as both display name and name: {"A", "B"} gives A at 101
            // and B at 102.
            state->destinations.push_back({endpoint++, n, n});
        }
        return state;
    }

    std::vector<Endpoint> destinations() override {
        std::vector<Endpoint> list;
        for (auto& d : state_->destinations) {
            list.push_back(d.endpoint);
        }
        return list;
    }
    std::optional<std::string> displayName(Endpoint endpoint) override {
        auto d = find(endpoint);
        // An unknown endpoint and a known one without a display name both answer nullopt.
        return d ? d->displayName : std::nullopt;
    }
    std::optional<std::string> name(Endpoint endpoint) override {
        auto d = find(endpoint);
        return d ? d->name : std::nullopt;
    }
    std::int32_t send(Endpoint endpoint, std::span<const std::uint8_t> message) override {
        // Takes the index before incrementing: with `failAt` {1, -5}, the first send succeeds, the
        // second returns -5 and is not recorded, and the third succeeds again.
        const auto call = state_->sendCalls++;
        if (state_->failAt && state_->failAt->first == call) {
            return state_->failAt->second;
        }
        state_->sent.emplace_back(endpoint, std::vector<std::uint8_t>(message.begin(), message.end()));
        return 0;
    }

    std::shared_ptr<State> state() const { return state_; }

  private:
    // The pointer aims into the `destinations` vector, so use it before that vector changes. The
    // first match wins if endpoints repeat.
    const Destination* find(Endpoint endpoint) const {
        for (auto& d : state_->destinations) {
            if (d.endpoint == endpoint) {
                return &d;
            }
        }
        return nullptr;
    }
    std::shared_ptr<State> state_;
};
