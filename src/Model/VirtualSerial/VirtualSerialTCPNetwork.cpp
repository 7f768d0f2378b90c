#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

#include <mutex>

namespace {

class UnavailableNetwork : public VirtualSerialTCPNetwork {
  public:
    Opened<VirtualSerialTCPSocket> connect(const std::string&, std::uint16_t) override {
        return {nullptr, unavailableMessage};
    }
    Opened<VirtualSerialTCPListener> listen(std::uint16_t, AcceptHandler, FailureHandler) override {
        return {nullptr, unavailableMessage};
    }
};

std::mutex standardMutex;

std::shared_ptr<VirtualSerialTCPNetwork>& standardNetwork() {
    static std::shared_ptr<VirtualSerialTCPNetwork> network = std::make_shared<UnavailableNetwork>();
    return network;
}

} // namespace

std::shared_ptr<VirtualSerialTCPNetwork> VirtualSerialTCPNetwork::standard() {
    std::lock_guard lock(standardMutex);
    return standardNetwork();
}

void VirtualSerialTCPNetwork::setStandard(std::shared_ptr<VirtualSerialTCPNetwork> network) {
    std::lock_guard lock(standardMutex);
    standardNetwork() = network ? std::move(network) : std::make_shared<UnavailableNetwork>();
}
