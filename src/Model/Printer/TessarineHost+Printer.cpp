// The host's printer: the print and flush operations, the job buffer's status, and the delivery
// of finished jobs to the output folder and to the system print command.
#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "Model/Engine/TessarineHost.h"
#include "Model/Printer/RawTessarinePrinterBackend.h"
#include "Model/Printer/TessarinePrintJob.h"
#include "Model/Printer/TessarinePrintJobSaver.h"
#include "Model/Printer/TessarinePrintSubmitter.h"

namespace {

std::string byteCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

} // namespace

std::shared_ptr<TessarinePrinterBackend> TessarineHost::makePrinterBackend() const {
    common::Clock& clock = environment_.clock;
    return std::make_shared<RawTessarinePrinterBackend>([&clock] { return clock.now(); });
}

int TessarineHost::OP_PRINT(ByteView data) {
    currentTransaction_ = OPPRINT;
    if (data.size() < 2) {
        return 0;
    }
    resetState();
    std::uint8_t byte = data[1];
    writePrinterData(ByteView(&byte, 1));
    notifyTransactionCompleted();
    return 2;
}

int TessarineHost::OP_PRINTFLUSH(ByteView) {
    currentTransaction_ = OPPRINTFLUSH;
    resetState();
    if (auto job = printerBackend()->flush()) {
        // The line follows the save's own line, which comes when the save has ended.
        deliverPrintJob(*job, "Printer flush");
        refreshPrinterStatus();
    } else {
        refreshPrinterStatus();
        reportActivity("Printer flush");
    }
    notifyTransactionCompleted();
    return 1;
}

void TessarineHost::writePrinterData(ByteView data) {
    if (data.empty()) {
        return;
    }
    auto& backend = *printerBackend();
    ByteView rest = data;
    while (!rest.empty()) {
        auto pending = static_cast<std::size_t>(std::max<std::int64_t>(backend.pendingBytes(), 0));
        if (pending >= printJobLimit) {
            // The guest never flushed: end the job here, so that memory stays bounded and
            // nothing received is lost. The bytes that follow begin the next job.
            reportActivity(printJobLimitMessage, false, true);
            if (auto job = backend.flush()) {
                deliverPrintJob(*job);
            }
            continue;
        }
        auto part = rest.first(std::min(rest.size(), printJobLimit - pending));
        backend.write(part);
        rest = rest.subspan(part.size());
    }
    if (detailedOpcodeLogging()) { // the line is built only when it is logged
        reportActivity("Printer <- " + byteCountText(data.size()), true);
    }
    refreshPrinterStatus();
}

namespace {

// The order in which one delivery's outcomes are recorded: the save's first; a printing outcome
// that arrives before it waits for it. Main thread only.
struct DeliveryOrder {
    bool saveRecorded = false;
    common::Scheduler::Work heldPrinting;

    void saveDone() {
        saveRecorded = true;
        if (heldPrinting) {
            std::exchange(heldPrinting, nullptr)();
        }
    }
    void printingDone(common::Scheduler::Work record) {
        if (saveRecorded) {
            record();
        } else {
            heldPrinting = std::move(record);
        }
    }
};

} // namespace

void TessarineHost::deliverPrintJob(const Bytes& job, std::optional<std::string> lineAfterSave) {
    using Format = TessarinePrinterOutputSettings::Format;
    TessarinePrinterOutputSettings settings = printerOutputSettings();
    if (!settings.saveToFolder && !settings.sendToPrinter) {
        if (lineAfterSave) {
            reportActivity(*lineAfterSave);
        }
        return;
    }
    printerOutputError.set(std::nullopt);
    Bytes payload = settings.format == Format::raw ? job : TessarinePrintJob::plainText(job);
    auto order = std::make_shared<DeliveryOrder>();

    if (settings.saveToFolder) {
        auto saved = std::make_shared<TessarinePrintJob::SaveResult>();
        // The save may outlive the host: its result is recorded only while the host exists.
        common::Scheduler::Work record = whileAlive([saved, order, lineAfterSave](TessarineHost& host) {
            if (saved->succeeded()) {
                host.printerOutputPath.set(*saved->path);
                host.reportActivity("Printer job saved to " + *saved->path);
            } else {
                std::string message = "Could not save printer job: " + saved->errorDescription;
                host.printerOutputError.set(message);
                host.reportActivity(message, false, true);
            }
            if (lineAfterSave) {
                host.reportActivity(*lineAfterSave);
            }
            host.refreshPrinterStatus();
            order->saveDone();
        });
        environment_.printJobSaver->save(payload, settings.folderPath, settings.format, clock().localNow(),
                                         [saved, record](TessarinePrintJob::SaveResult result) {
                                             *saved = std::move(result);
                                             record();
                                         });
    } else {
        if (lineAfterSave) {
            reportActivity(*lineAfterSave);
        }
        order->saveDone();
    }

    if (settings.sendToPrinter) {
        std::string displayName = settings.printerName.empty() ? "the default printer" : settings.printerName;
        auto outcome = std::make_shared<TessarinePrintSubmitter::Result>();
        // The submission may outlive the host: its outcome is recorded only while the host exists.
        common::Scheduler::Work record = whileAlive([outcome, displayName](TessarineHost& host) {
            if (!outcome->succeeded) {
                std::string message = "Could not print to " + displayName + ": " + outcome->text;
                host.printerOutputError.set(message);
                host.reportActivity(message, false, true);
            } else {
                host.printerLastPrintedTo.set(displayName);
                std::string line = "Printer job sent to " + displayName;
                if (!outcome->text.empty()) {
                    line += ": " + outcome->text;
                }
                host.reportActivity(line);
            }
            host.refreshPrinterStatus();
        });
        environment_.printSubmitter->submit(std::move(payload), settings.printerName, settings.format,
                                            [outcome, record, order](TessarinePrintSubmitter::Result result) {
                                                *outcome = std::move(result);
                                                order->printingDone(record);
                                            });
    }
}

TessarineHost::EndedPrintJob TessarineHost::endPrintJobForEnding() {
    const auto& backend = printerBackend();
    if (!backend || backend->pendingBytes() <= 0) {
        return {};
    }
    EndedPrintJob ended;
    if (auto job = backend->flush()) {
        ended.bytes = job->size();
        const TessarinePrinterOutputSettings settings = printerOutputSettings();
        ended.delivered = settings.saveToFolder || settings.sendToPrinter;
        deliverPrintJob(*job);
    }
    refreshPrinterStatus();
    return ended;
}

void TessarineHost::refreshPrinterStatus() {
    const auto& backend = printerBackend();
    if (!backend) {
        return;
    }
    TessarinePrinterStatus status;
    status.state = backend->state();
    status.backendName = backend->name();
    status.bytesReceived = backend->bytesReceived();
    status.pendingBytes = backend->pendingBytes();
    status.flushedJobs = backend->flushedJobs();
    status.lastFlushedAt = backend->lastFlushedAt();
    status.lastOutputPath = printerOutputPath() ? printerOutputPath() : backend->lastOutputURL();
    status.lastPrintedTo = printerLastPrintedTo();
    status.lastError = printerOutputError() ? printerOutputError() : backend->lastError();
    // The preview (up to 4 KiB) is read again only when the backend says it may have changed: a
    // long job costs each printed byte a few counters, not a copy and compare of its preview.
    const std::pair<const void*, std::uint64_t> previewSource{backend.get(), backend->previewRevision()};
    if (previewSource != printerPreviewSource_) {
        status.previewText = backend->previewText();
        printerPreviewSource_ = previewSource;
        printerStatus.set(std::move(status));
        return;
    }
    // Every field but the preview (keep in step with TessarinePrinterStatus).
    auto fields = [](const TessarinePrinterStatus& s) {
        return std::tie(s.state, s.backendName, s.bytesReceived, s.pendingBytes, s.flushedJobs,
                        s.lastFlushedAt, s.lastOutputPath, s.lastPrintedTo, s.lastError);
    };
    if (fields(status) != fields(printerStatus())) {
        printerStatus.mutate([&](TessarinePrinterStatus& shown) {
            status.previewText = std::move(shown.previewText);
            shown = std::move(status);
        });
    }
}

void TessarineHost::resetPrinterState() {
    if (printerBackend()) {
        printerBackend()->reset();
    }
    printerOutputPath.set(std::nullopt);
    printerOutputError.set(std::nullopt);
    printerLastPrintedTo.set(std::nullopt);
    refreshPrinterStatus();
}
