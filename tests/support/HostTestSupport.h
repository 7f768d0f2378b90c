#pragma once

// Helpers for engine tests: a delegate that records what the host sends, and a host built on the
// fake environment.

#include <memory>
#include <vector>

#include "FakeEnvironment.h"
#include "Model/Engine/TessarineHost.h"

class RecordingDelegate : public TessarineDelegate {
  public:
    void dataAvailable(TessarineHost&, ByteView data) override {
        replies.emplace_back(data.begin(), data.end());
    }
    void transactionCompleted(std::uint8_t opCode) override { completions.push_back(opCode); }

    // Every reply joined in order.
    Bytes allBytes() const {
        Bytes all;
        for (const auto& r : replies) {
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }

    std::vector<Bytes> replies;
    std::vector<std::uint8_t> completions;
};

// A host on the fake ports with a recording delegate, the way the transports create theirs; its
// channel bridges reach the TCP network given (none: the unavailable one).
struct HostFixture {
    FakeEnvironment env;
    RecordingDelegate delegate;
    std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork;
    std::unique_ptr<TessarineHost> host;

    explicit HostFixture(std::shared_ptr<VirtualSerialTCPNetwork> network = nullptr)
        : tcpNetwork(std::move(network)) {
        host = std::make_unique<TessarineHost>(environment(), &delegate);
    }

    TessarineHostEnvironment environment() {
        TessarineHostEnvironment environment{env.scheduler, env.clock, env.console};
        environment.tcpNetwork = tcpNetwork;
        return environment;
    }
    // Builds the host anew on this fixture's environment with the test's services (a playback
    // clock, printer settings, a print submitter).
    void rebuildHost(const std::function<void(TessarineHostEnvironment&)>& adjust) {
        TessarineHostEnvironment changed = environment();
        adjust(changed);
        host.reset();
        host = std::make_unique<TessarineHost>(std::move(changed), &delegate);
    }
    void send(std::initializer_list<std::uint8_t> bytes) {
        host->send(ByteView(bytes.begin(), bytes.size()));
    }
    void send(const Bytes& bytes) { host->send(bytes); }
};
