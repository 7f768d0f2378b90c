#pragma once

#include <QRectF>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/CancellationToken.h"
#include "library/ManualPdfReader.h"
#include "library/ManualPdfReaderAnswer.h"

namespace library {

// The PDF reader program kept running for one open document: it opens the file once and draws the
// pages asked of it, for the page thumbnails and the page view, and says where a find's match lies,
// so no page is drawn or searched in this process. It runs under `limits` (memory, file size, the
// size of each answer), and each drawing must be answered within `deadline`. It starts when first
// asked; close() stops it, and with it any drawing under way. The object is shared by the views of
// the document and may be used from any thread; draw() blocks, so it runs on the pool that waits for
// child programs (platform::WorkPool::processes()).
class PdfReaderProcess {
  public:
    explicit PdfReaderProcess(QString path, std::chrono::milliseconds deadline = pdfReaderDeadline,
                              PdfReaderLimits limits = {}, QString program = pdfReaderProgram());
    // Stops the program.
    ~PdfReaderProcess();
    PdfReaderProcess(const PdfReaderProcess&) = delete;
    PdfReaderProcess& operator=(const PdfReaderProcess&) = delete;

    const QString& path() const { return path_; }

    // Pictures of pages (indexes from 0), each fitted into `box` pixels with the page's proportions
    // and drawn on white, in the order asked; a page the document does not have is left out. One
    // drawing at a time: a second caller waits for the first. Throws SoftwareLibraryManualFailure
    // (response) when the file does not open, the program oversteps a limit or the deadline, or its
    // answer does not read back; the program is stopped then and every later drawing fails the same
    // way at once (a file that held the reader once would hold it again). Throws
    // common::OperationCancelled when `cancel` or the end of the program's work (WorkPool::ending)
    // is cancelled, stopping the program (a later drawing starts it again), or when the document was
    // closed.
    std::vector<PdfPagePicture> draw(const std::vector<int>& pages, QSize box,
                                     const common::CancellationToken& cancel = {});

    // Stops the program now, from any thread, and any drawing it is answering; later drawings are
    // cancelled at once. The program is reaped by the drawing under way, or on a worker.
    void close();
    // Where a run of a page's text lies on the page (points from its top left), asked of the program
    // as a drawing is, failing and cancelled the same ways; none when the page or the run is not there.
    std::vector<QRectF> selectionBounds(int page, int start, int length,
                                        const common::CancellationToken& cancel = {});

    // A drawing failed: later ones fail at once.
    bool failed() const;
    // Every page asked for so far, in the order asked.
    std::vector<int> pagesAsked() const;
    // How many times the program was started.
    int starts() const;

  private:
    bool closed() const;
    void start();
    // Asks the program one question in its turn (`pages` are those it draws), describing the work as
    // `what`; `take` reads the answer back, false when it does not.
    void serve(const QByteArray& request, const std::vector<int>& pages, const QString& what,
               const std::function<bool(QByteArray)>& take, const common::CancellationToken& cancel);
    // Writes the request and answers the frame the program wrote back.
    QByteArray ask(const QByteArray& request, const common::CancellationToken& cancel);
    // Stops and reaps the running program; the caller holds `drawing_`.
    void end();

    const QString path_;
    const std::chrono::milliseconds deadline_;
    const PdfReaderLimits limits_;
    const QString program_;
    // Held through a drawing: one at a time, and the running program is the drawing's.
    std::timed_mutex drawing_;
    std::unique_ptr<common::ChildProgram> child_;
    // Guards what close() may change or read from another thread while a drawing runs.
    mutable std::mutex state_;
    common::ChildProgram* running_ = nullptr; // child_ while close() may kill it
    bool closed_ = false;
    bool failed_ = false;
    int starts_ = 0;
    std::vector<int> asked_;
};

} // namespace library
