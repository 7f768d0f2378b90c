#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

#include "library/ManualPdfReader.h"

namespace library {

// A running PDF reader program, started the one way this program starts it: with vfork, so nothing
// of this program's memory is copied for it (with fork every page this program wrote afterwards was
// copied on its first write, and the main thread paid for it), under `limits` (memory and file size,
// enforced by the system). Its standard input and output are pipes held here, its errors go nowhere,
// no other file of this program's goes with it, and it draws without a display whatever this
// program's environment says (QT_QPA_PLATFORM=offscreen). Signals stay blocked in the child until it
// execs, so no handler of this program runs there.
//
// The object stops and reaps the program when it goes. It is used by one thread at a time; the pid
// may be killed from another thread as long as the program is not reaped yet.
class PdfReaderChild {
  public:
    // Throws SoftwareLibraryManualFailure(response) when the program cannot be started. A program
    // that cannot be run, or cannot take the limits, ends at once with a status other than 0.
    PdfReaderChild(const QString& program, const QStringList& arguments, const PdfReaderLimits& limits);
    ~PdfReaderChild();
    PdfReaderChild(const PdfReaderChild&) = delete;
    PdfReaderChild& operator=(const PdfReaderChild&) = delete;

    // How often a caller waiting on the program looks at its deadline and its cancellation.
    static constexpr int pollMilliseconds = 50;

    pid_t pid() const { return pid_; }
    // The writing end of its standard input: -1 once closed.
    int input() const { return input_; }
    // The reading end of its standard output.
    int output() const { return output_; }
    // Readable (to poll()) once the program has ended.
    int ended() const { return ended_; }

    // Closes its standard input: the program reads that its input has ended.
    void closeInput();
    // Waits for the program to end (at once when ended() is readable) and reaps it: true when it
    // exited with status 0.
    bool exitedWell();
    // Kills the program unless it was reaped, closes its pipes and reaps it.
    void stop();

  private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int ended_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

} // namespace library
