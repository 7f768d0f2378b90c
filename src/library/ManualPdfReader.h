#pragma once

#include <QSize>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/CancellationToken.h"
#include "common/ChildProgram.h"
#include "library/ManualPdfReaderAnswer.h"

namespace library {

// A PDF file comes from outside: some damaged or hostile files make the PDF library loop for ever or
// for minutes while opening or drawing them. So a manual is first opened, and its pages are drawn
// (library/ManualPdfReaderProcess.h), by the PDF reader program, in a process of its own that is
// stopped at a deadline and runs under the limits below. Run these calls on the pool that waits for
// child programs (platform::WorkPool::processes()).
//
// They throw SoftwareLibraryManualFailure(response) when the file does not open, the reader program
// oversteps a limit or does not answer within `deadline`, or its answer does not read back;
// common::OperationCancelled when `cancel` or the end of the program's work (platform::WorkPool::
// ending) is cancelled. The reader program is stopped at once in each of these cases.

// What the reader program may use: its address space (RLIMIT_AS) and the size of any file it writes
// (RLIMIT_FSIZE: it writes none), both enforced by the system, and its answer, checked as it arrives.
struct PdfReaderLimits {
    std::uint64_t memoryBytes = 3ULL * 1024 * 1024 * 1024;
    std::uint64_t fileBytes = 0;
    qint64 answerBytes = 128LL * 1024 * 1024;
};

// Starts the reader program with `arguments` under the limits (common::ChildProgram): its errors go
// nowhere, and it draws without a display whatever this program's environment says
// (QT_QPA_PLATFORM=offscreen). Throws SoftwareLibraryManualFailure(response) when it cannot be started.
std::unique_ptr<common::ChildProgram> startPdfReader(const QString& program, const QStringList& arguments,
                                                     const PdfReaderLimits& limits);

// The text and the size of every page of a PDF manual, in page order. Also fails when it has no
// pages, or is locked by a password.
PdfManualPages readPdfPagesApart(const QString& path, std::chrono::milliseconds deadline,
                                 const common::CancellationToken& cancel = {});
PdfManualPages readPdfPagesApart(const QString& path, std::chrono::milliseconds deadline,
                                 const PdfReaderLimits& limits, const common::CancellationToken& cancel = {});

// How long the reader program may take to answer (opening a manual, or drawing a few pages) before
// it is stopped.
inline constexpr std::chrono::milliseconds pdfReaderDeadline{30'000};

// The file name of the PDF reader program. It is looked for in the program's libexec folder, then
// beside the running program, then where the build put it.
inline constexpr const char* pdfReaderProgramName = "tessarine-pdf-reader";
QString pdfReaderProgram();

} // namespace library
