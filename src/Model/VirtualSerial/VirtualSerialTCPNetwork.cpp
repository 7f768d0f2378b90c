/*
 * Gives a host without TCP a usable network object instead of a null pointer: both calls fail at
 * once with a null value and the fixed message.
 */
#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

namespace {

class UnavailableNetwork : public VirtualSerialTCPNetwork {
  public:
    Opened<VirtualSerialTCPSocket> connect(const std::string&, std::uint16_t) override {
        return {nullptr, unavailableMessage};
    }
    // The three handlers are dropped uncalled; the returned error is the only report.
    Opened<VirtualSerialTCPListener> listen(std::uint16_t, AcceptHandler, FailureHandler,
                                            RefusalHandler) override {
        return {nullptr, unavailableMessage};
    }
};

} // namespace

std::shared_ptr<VirtualSerialTCPNetwork> VirtualSerialTCPNetwork::unavailable() {
    return std::make_shared<UnavailableNetwork>();
}
