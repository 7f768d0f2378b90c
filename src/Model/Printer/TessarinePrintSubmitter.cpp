/*
 * Supplies the submitter for a host without a system printer: it drops the job and reports the
 * failure through the completion before submit returns.
 */
#include "Model/Printer/TessarinePrintSubmitter.h"

namespace {

class UnavailablePrintSubmitter : public TessarinePrintSubmitter {
  public:
    void submit(Bytes, std::string, TessarinePrinterOutputSettings::Format, Completion completion) override {
        if (completion) {
            completion(Result::failure(unavailableMessage));
        }
    }
};

} // namespace

std::shared_ptr<TessarinePrintSubmitter> TessarinePrintSubmitter::unavailable() {
    return std::make_shared<UnavailablePrintSubmitter>();
}
