// The PDF reader program: opens one PDF manual and writes the text of each of its pages to its
// standard output, in the form of library/ManualPdfReaderAnswer.h. The program runs it in a process
// of its own so that a file the PDF library cannot finish opening can be stopped.
//
// Exit status: 0 with the pages' text; 1 when the file does not open, is locked by a password or has
// no pages; 2 when it is called wrongly.

#include <QGuiApplication>
#include <cstdio>

#include "library/ManualPdfReaderAnswer.h"
#include "library/ManualPdfText.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tessarine-pdf-reader FILE\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const std::vector<QString> pages = library::pdfPageTexts(QString::fromLocal8Bit(argv[1]));
    if (pages.empty()) {
        return 1;
    }
    const QByteArray answer = library::encodePdfReaderAnswer(pages);
    const auto size = static_cast<std::size_t>(answer.size());
    return std::fwrite(answer.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}
