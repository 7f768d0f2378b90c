// The host's side of the remote file manager: the operation table's handler of 0xD6, the reset,
// the root folder setting, and the adapter through which the remote file manager reaches the host.
#include "Model/Engine/TessarineHost.h"
#include "Model/RFM/RemoteFileManager.h"

namespace {

// Forwards the remote file manager's few needs to the host's public operations.
class TessarineHostRemoteFileManagerHost final : public RemoteFileManagerHost {
  public:
    explicit TessarineHostRemoteFileManagerHost(TessarineHost& host) : host_(host) {}

    const std::string& rootPath() const override { return host_.rfmRootPath(); }
    void reply(ByteView data) override { host_.reply(data); }
    void installStep(Step step) override { host_.installStep(std::move(step)); }
    void resetState() override { host_.resetState(); }
    void notifyTransactionCompleted() override { host_.notifyTransactionCompleted(); }
    void appendLogLine(const std::string& line) override { host_.appendLogLine(line); }
    void reportActivity(const std::string& message, bool isFrequent, bool isError) override {
        host_.reportActivity(message, isFrequent, isError);
    }
    common::Console& console() const override { return host_.console(); }
    const common::Clock& clock() const override { return host_.clock(); }
    std::string ssCodeName(std::int64_t code) const override { return TessarineHost::ssCodeName(code); }

  private:
    TessarineHost& host_;
};

} // namespace

std::unique_ptr<RemoteFileManager> TessarineHost::makeRemoteFileManager(TessarineHost& host) {
    return std::make_unique<RemoteFileManager>(std::make_unique<TessarineHostRemoteFileManagerHost>(host));
}

RemoteFileManager& TessarineHost::remoteFileManager() {
    return *remoteFileManager_;
}

void TessarineHost::setRFMRootPath(const std::string& path) {
    rfmRootPath.set(path);
}

int TessarineHost::OP_RFM(ByteView data) {
    currentTransaction_ = OPRFM;
    if (data.size() < 2) {
        return 0;
    }
    currentSubTransaction_ = data[1];
    return remoteFileManager_->dispatch(data[1]);
}

void TessarineHost::resetRFMState() {
    remoteFileManager_->resetRFMState();
}
