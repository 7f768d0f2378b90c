// The PDF reader program: opens one PDF manual in a process of its own, so that a file the PDF
// library cannot finish opening or drawing can be stopped, and answers on its standard output in the
// forms of library/ManualPdfReaderAnswer.h:
//
//   tessarine-pdf-reader FILE
//       the text and the size of each page;
//   tessarine-pdf-reader --serve FILE
//       opens the file once and answers for as long as it is asked: each line on its standard input
//       asks for pictures of some pages (indexes from 0) fitted into a box of pixels, or where a run
//       of a page's text lies, and is answered with a frame. It ends when its input ends.
//
// Exit status: 0 with the answer (serving: when its input ends); 1 when the file does not open, is
// locked by a password or (for its text) has no pages, or its answer cannot be written; 2 when it is
// called or asked wrongly.

#include <QGuiApplication>
#include <QPdfDocument>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "library/ManualPdfReaderAnswer.h"
#include "library/pdfreader/PdfManualPages.h"
#include "library/pdfreader/PdfPagePictures.h"

namespace {

constexpr int largestSide = library::pdfPictureLargestSide;

int usage() {
    std::fputs("usage: tessarine-pdf-reader FILE\n"
               "       tessarine-pdf-reader --serve FILE\n",
               stderr);
    return 2;
}

int answer(const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}

bool fitsLargestSide(QSize box) {
    return box.width() >= 1 && box.height() >= 1 && box.width() <= largestSide && box.height() <= largestSide;
}

// Serves the pages of one document, opened once, until the input ends.
int serve(const QString& path) {
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None ||
        document.status() != QPdfDocument::Status::Ready) {
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (const std::optional<library::PdfSelectionRequest> selection =
                library::decodePdfSelectionRequest(QByteArray::fromStdString(line))) {
            const QByteArray bounds = library::encodePdfSelectionBounds(
                library::pdfSelectionBounds(document, selection->page, selection->start, selection->length));
            if (answer(library::framePdfReaderAnswer(bounds)) != 0) {
                return 1;
            }
            continue;
        }
        const std::optional<library::PdfPageRequest> request =
            library::decodePdfPageRequest(QByteArray::fromStdString(line));
        if (!request || !fitsLargestSide(request->box)) {
            return usage();
        }
        const QByteArray pictures =
            library::encodePdfPagePictures(library::pdfPagePictures(document, request->pages, request->box));
        if (answer(library::framePdfReaderAnswer(pictures)) != 0) {
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool serving = argc >= 2 && QByteArray(argv[1]) == "--serve";
    if (argc != (serving ? 3 : 2)) {
        return usage();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    if (serving) {
        return serve(QString::fromLocal8Bit(argv[2]));
    }
    const library::PdfManualPages pages = library::pdfManualPages(QString::fromLocal8Bit(argv[1]));
    if (pages.texts.empty()) {
        return 1;
    }
    return answer(library::encodePdfReaderAnswer(pages));
}
