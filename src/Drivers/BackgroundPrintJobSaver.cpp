#include "Drivers/BackgroundPrintJobSaver.h"

#include "platform/UserMessage.h"

void BackgroundPrintJobSaver::save(Bytes payload, std::string folderPath,
                                   TessarinePrinterOutputSettings::Format format, common::LocalDateTime date,
                                   Completion completion) {
    auto saving = platform::offThread(
        *queue_, [payload = std::move(payload), folderPath = std::move(folderPath), format, date] {
            return TessarinePrintJob::save(payload, folderPath, format, date);
        });
    platform::deliver(
        context_.get(), std::move(saving),
        [completion = std::move(completion)](common::Outcome<TessarinePrintJob::SaveResult> saved) {
            if (saved.ok()) {
                completion(std::move(saved).take());
            } else {
                completion({std::nullopt, userMessage(saved.error()).toStdString()});
            }
        });
}
