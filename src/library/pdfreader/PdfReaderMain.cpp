// The PDF reader program: opens one PDF manual in a process of its own, so that a file the PDF
// library cannot finish opening or drawing can be stopped, and answers on its standard output in the
// forms of library/ManualPdfReaderAnswer.h:
//
//   tessarine-pdf-reader FILE
//       the text of each page;
//   tessarine-pdf-reader --pictures WIDTH HEIGHT FILE PAGE...
//       pictures of the pages (indexes from 0), each fitted into WIDTH x HEIGHT pixels.
//
// Exit status: 0 with the answer; 1 when the file does not open, is locked by a password or (for its
// text) has no pages; 2 when it is called wrongly.

#include <QGuiApplication>
#include <cstdio>
#include <limits>
#include <optional>

#include "library/ManualPdfReaderAnswer.h"
#include "library/ManualPdfText.h"
#include "library/pdfreader/PdfPagePictures.h"

namespace {

// The largest picture side the program draws, in pixels: far beyond any thumbnail.
constexpr int largestSide = 4096;

int usage() {
    std::fputs("usage: tessarine-pdf-reader FILE\n"
               "       tessarine-pdf-reader --pictures WIDTH HEIGHT FILE PAGE...\n",
               stderr);
    return 2;
}

std::optional<int> number(const char* text, int lowest, int highest) {
    bool ok = false;
    const int value = QByteArray(text).toInt(&ok);
    return ok && value >= lowest && value <= highest ? std::optional<int>(value) : std::nullopt;
}

int answer(const QByteArray& bytes) {
    const auto size = static_cast<std::size_t>(bytes.size());
    return std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool pictures = argc >= 2 && QByteArray(argv[1]) == "--pictures";
    if (pictures ? argc < 6 : argc != 2) {
        return usage();
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    if (pictures) {
        const std::optional<int> width = number(argv[2], 1, largestSide);
        const std::optional<int> height = number(argv[3], 1, largestSide);
        std::vector<int> pages;
        for (int argument = 5; argument < argc; ++argument) {
            const std::optional<int> page = number(argv[argument], 0, std::numeric_limits<int>::max());
            if (!page) {
                return usage();
            }
            pages.push_back(*page);
        }
        if (!width || !height) {
            return usage();
        }
        const auto drawn =
            library::pdfPagePictures(QString::fromLocal8Bit(argv[4]), pages, QSize(*width, *height));
        return drawn ? answer(library::encodePdfPagePictures(*drawn)) : 1;
    }
    const std::vector<QString> pages = library::pdfPageTexts(QString::fromLocal8Bit(argv[1]));
    if (pages.empty()) {
        return 1;
    }
    return answer(library::encodePdfReaderAnswer(pages));
}
