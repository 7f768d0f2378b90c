#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Model/Engine/TessarineBytes.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"

// Sends a finished print job to a system printer. The engine reaches the system print command
// only through this interface, which arrives with the host's environment: the application gives
// the real one (src/Drivers TessarineSystemPrinter), tests a recording fake.
class TessarinePrintSubmitter {
  public:
    // Success carries the print command's output text; failure the description of the error.
    struct Result {
        bool succeeded = false;
        std::string text;

        static Result success(std::string output) { return {true, std::move(output)}; }
        static Result failure(std::string description) { return {false, std::move(description)}; }
    };
    using Completion = std::function<void(Result)>;

    virtual ~TessarinePrintSubmitter() = default;

    // Starts printing the bytes (the submission keeps its own copy) and returns at once. The
    // completion runs later, on the engine's thread; an empty printer name means the system's
    // default printer.
    virtual void submit(Bytes payload, std::string printerName, TessarinePrinterOutputSettings::Format format,
                        Completion completion) = 0;

    // At the program's end: waits for the submissions under way, but not past the deadline; the
    // print commands still running then are stopped. Completions still due are not delivered.
    virtual void finish(std::chrono::steady_clock::time_point deadline) { (void)deadline; }

    // A submitter for a host that has no system printer: every submission fails with the text
    // unavailableMessage.
    static std::shared_ptr<TessarinePrintSubmitter> unavailable();

    static constexpr const char* unavailableMessage = "no system print command is set up";
};
