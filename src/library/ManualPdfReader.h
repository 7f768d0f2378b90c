#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

#include "common/CancellationToken.h"

namespace library {

// Reads the text of every page of a PDF manual in a process of its own, the PDF reader program, and
// returns it in page order. A PDF file comes from outside: some damaged or hostile files make the PDF
// library loop for ever or for minutes while opening them, so the file is first opened where it can
// be stopped. A file the reader program opened within the deadline also opens in this process.
//
// Throws SoftwareLibraryManualFailure(response) when the file does not open, is locked by a password,
// has no pages, or is not read within `deadline`; common::OperationCancelled when `cancel` or the
// end of the program's work (platform::WorkPool::ending) is cancelled (the reader program is stopped
// at once in both cases). Run it on the pool that waits for child programs.
std::vector<QString> readPdfPageTextsApart(const QString& path, std::chrono::milliseconds deadline,
                                           const common::CancellationToken& cancel = {});

// What the reader program may use: its address space (RLIMIT_AS) and the size of any file it writes
// (RLIMIT_FSIZE: it writes none), both enforced by the system, and its answer, checked as it arrives.
struct PdfReaderLimits {
    std::uint64_t memoryBytes = 3ULL * 1024 * 1024 * 1024;
    std::uint64_t fileBytes = 0;
    qint64 answerBytes = 128LL * 1024 * 1024;
};
std::vector<QString> readPdfPageTextsApart(const QString& path, std::chrono::milliseconds deadline,
                                           const PdfReaderLimits& limits,
                                           const common::CancellationToken& cancel = {});

// How long a manual may take to open before it is given up.
inline constexpr std::chrono::milliseconds pdfOpeningDeadline{30'000};

// The file name of the PDF reader program. It is looked for in the program's libexec folder, then
// beside the running program, then where the build put it.
inline constexpr const char* pdfReaderProgramName = "tessarine-pdf-reader";
QString pdfReaderProgram();

} // namespace library
