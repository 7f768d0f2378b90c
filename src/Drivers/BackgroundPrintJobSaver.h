#pragma once

#include <QObject>
#include <memory>

#include "Model/Printer/TessarinePrintJobSaver.h"
#include "common/CancellationToken.h"
#include "platform/OffThread.h"

// Saves print jobs on a queue of its own, one after the other in the order given, so the durable
// write's wait for the disk never holds up the main thread, which serves the guest. Completions are
// delivered on the thread that creates the saver (the main thread); those still due when the saver is
// destroyed are dropped, after every job started has been saved. At the program's end finish() waits
// for the queue with a deadline and then stops what is left, so an ending never leaves half a file.
class BackgroundPrintJobSaver final : public TessarinePrintJobSaver {
  public:
    void save(Bytes payload, std::string folderPath, TessarinePrinterOutputSettings::Format format,
              common::LocalDateTime date, Completion completion) override;
    void finish(std::chrono::steady_clock::time_point deadline) override;

  private:
    // Cancelled by finish() once its deadline has passed: the saves under way stop and remove their
    // temporary files.
    common::CancellationSource ending_;
    // Declared first, destroyed last: the queue is drained before the completions' context goes.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::unique_ptr<platform::WorkPool> queue_ = platform::WorkPool::serial();
};
