#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "Model/Printer/TessarinePrintSubmitter.h"
#include "common/ChildProgram.h"

// The system print command: jobs go to CUPS through `lp`, the printer list comes from
// `lpstat -e`. Both run as child programs (common::ChildProgram) from an argument list (never through
// a shell), printing off the calling thread. The program paths can be replaced (tests use fake
// scripts).
class TessarineSystemPrinter : public TessarinePrintSubmitter {
  public:
    using Format = TessarinePrinterOutputSettings::Format;

    static constexpr const char* defaultLpPath = "/usr/bin/lp";
    static constexpr const char* defaultLpstatPath = "/usr/bin/lpstat";

    // Completions are delivered on the thread that creates the printer (the main thread).
    explicit TessarineSystemPrinter(QString lpPath = defaultLpPath);
    ~TessarineSystemPrinter() override;

    // The arguments of `lp` for a job: "-d" and the printer (only when named), "-t" "Tessarine",
    // and "-o" with "document-format=text/plain" or "raw".
    static QStringList lpArguments(const QString& printerName, Format format);

    // The names of the system's printers, in the order `lpstat -e` gives them; empty when the
    // command is missing or fails. Blocks until the command has finished: call it off the main thread.
    static QStringList availablePrinters(const QString& lpstatPath = defaultLpstatPath);

    // Runs `lp` on a pool thread with the bytes as its standard input and calls the completion
    // with the outcome on the printer's thread. A completion whose printer is gone is dropped.
    void submit(Bytes payload, std::string printerName, Format format, Completion completion) override;

    // Blocks until every submission started so far has finished and its completion is queued.
    void waitForSubmissions();
    // Waits for the submissions until the deadline, then stops the print commands still running
    // (a print server that never answers must not hold the program's end).
    void finish(std::chrono::steady_clock::time_point deadline) override;

    // How long `lp` may run before it is stopped and its job fails, and the same for `lpstat`.
    static constexpr std::chrono::seconds printDeadline{120};
    static constexpr std::chrono::seconds listDeadline{10};

    QString lpPath() const { return lpPath_; }

    // What a finished child process gave back.
    struct Output {
        int status = 0;
        QByteArray standardOutput;
        QByteArray standardError;
    };
    // Runs the program with the arguments, writes the input (when given) to its standard input
    // and closes it, and collects standard output and standard error together until it exits.
    // Fails with the reason when it cannot be started, ends by a signal or is still running at
    // the deadline (it is stopped then). `watch` is told of the child when it has started (true),
    // and before it is reaped (false): until then another thread may kill it.
    struct RunResult {
        std::optional<Output> output;
        QString errorDescription;
    };
    using ChildWatch = std::function<void(common::ChildProgram& child, bool running)>;
    static RunResult run(const QString& program, const QStringList& arguments, const QByteArray* input,
                         std::chrono::milliseconds deadline, const ChildWatch& watch = {});

  private:
    struct Shared;
    QString lpPath_;
    std::shared_ptr<Shared> shared_;
};
