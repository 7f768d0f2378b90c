#include "Model/Printer/TessarinePrintSubmitter.h"

#include <mutex>

namespace {

class UnavailablePrintSubmitter : public TessarinePrintSubmitter {
  public:
    void submit(Bytes, std::string, TessarinePrinterOutputSettings::Format, Completion completion) override {
        if (completion) {
            completion(Result::failure(unavailableMessage));
        }
    }
};

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<TessarinePrintSubmitter>& standardSlot() {
    static std::shared_ptr<TessarinePrintSubmitter> slot = std::make_shared<UnavailablePrintSubmitter>();
    return slot;
}

} // namespace

std::shared_ptr<TessarinePrintSubmitter> TessarinePrintSubmitter::standard() {
    std::lock_guard lock(standardMutex());
    return standardSlot();
}

void TessarinePrintSubmitter::setStandard(std::shared_ptr<TessarinePrintSubmitter> submitter) {
    std::lock_guard lock(standardMutex());
    standardSlot() = submitter ? std::move(submitter) : std::make_shared<UnavailablePrintSubmitter>();
}
