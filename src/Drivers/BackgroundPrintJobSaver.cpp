/*
 * Queues each print job as a task and turns its outcome into a SaveResult for the completion, with
 * an error message in it when the task itself failed. The tasks share one cancellation source, so
 * finish() can stop them together, but it does so only after they have had until the deadline.
 */
#include "Drivers/BackgroundPrintJobSaver.h"

#include <algorithm>

#include "platform/UserMessage.h"

void BackgroundPrintJobSaver::save(Bytes payload, std::string folderPath,
                                   TessarinePrinterOutputSettings::Format format, common::LocalDateTime date,
                                   Completion completion) {
    auto saving =
        platform::offThread(*queue_, [payload = std::move(payload), folderPath = std::move(folderPath),
                                      format, date, ending = ending_.token()] {
            return TessarinePrintJob::save(payload, folderPath, format, date, ending);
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

namespace {

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A deadline already passed must give 0: waitForDone() takes -1 as no time limit, so a small
    // negative remainder could wait forever.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// How long a stopped save may take to remove its temporary file: it stops at its next piece.
constexpr std::chrono::seconds stopping{1};

} // namespace

void BackgroundPrintJobSaver::finish(std::chrono::steady_clock::time_point deadline) {
    if (queue_->threads().waitForDone(millisecondsUntil(deadline))) {
        return;
    }
    ending_.cancel();
    // The caller's deadline is used up by now, so this second wait counts from the present.
    queue_->threads().waitForDone(millisecondsUntil(std::chrono::steady_clock::now() + stopping));
}
