/*
 * Provides a saver that works on the calling thread: the completion runs before save returns, so
 * whatever it uses must be ready before the call.
 */
#include "Model/Printer/TessarinePrintJobSaver.h"

namespace {

class ImmediatePrintJobSaver final : public TessarinePrintJobSaver {
  public:
    void save(Bytes payload, std::string folderPath, TessarinePrinterOutputSettings::Format format,
              common::LocalDateTime date, Completion completion) override {
        completion(TessarinePrintJob::save(payload, folderPath, format, date));
    }
};

} // namespace

std::shared_ptr<TessarinePrintJobSaver> TessarinePrintJobSaver::immediate() {
    return std::make_shared<ImmediatePrintJobSaver>();
}
