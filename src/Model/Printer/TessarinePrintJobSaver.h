#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Model/Engine/TessarineBytes.h"
#include "Model/Printer/TessarinePrintJob.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "common/Clock.h"

// Saves a finished print job as a file in the printer output folder (TessarinePrintJob::save). The
// engine reaches the folder only through this interface, which arrives with the host's environment:
// the application gives one that writes on a worker, one job after the other, since a durable write
// waits for the disk and the engine's thread serves the guest (src/Drivers
// BackgroundPrintJobSaver); the default one saves at once.
class TessarinePrintJobSaver {
  public:
    using Completion = std::function<void(TessarinePrintJob::SaveResult)>;

    virtual ~TessarinePrintJobSaver() = default;

    // Saves the bytes (the saver keeps its own copy) and calls the completion with the result on the
    // engine's thread: later, or before returning for the immediate saver. Jobs are saved in the
    // order given.
    virtual void save(Bytes payload, std::string folderPath, TessarinePrinterOutputSettings::Format format,
                      common::LocalDateTime date, Completion completion) = 0;

    // At the program's end: waits until every save handed over has ended, but not past the
    // deadline; saves still under way then are stopped and leave no file. Completions still due
    // are not delivered. The immediate saver has nothing to wait for.
    virtual void finish(std::chrono::steady_clock::time_point deadline) { (void)deadline; }

    // A saver that writes on the calling thread and completes before returning.
    static std::shared_ptr<TessarinePrintJobSaver> immediate();
};
