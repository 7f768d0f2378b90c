// Fuzz target: a PDF manual's bytes as the manual reader opens and searches them.
//
// An input is the file's bytes, written to the process's workspace and opened as the reader opens a
// PDF manual: its pages' text is read by the PDF reader program (readPdfPagesApart), which is
// stopped at a deadline; a file it read is opened in this process too, its first word is found
// (findManualText) and the match's place on the page is asked of the document. Runs offscreen: the
// documents are opened without a display. Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - a file the reader program read opens here with the same number of pages;
// - a found match lies within its page's text and holds the word searched for, in any case;
// - the next match after the last one wraps around to the first.

#include <QGuiApplication>
#include <QPdfDocument>
#include <QPdfSelection>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FuzzWorkspace.h"
#include "library/ManualPdfReader.h"
#include "library/ManualPdfText.h"
#include "library/SoftwareLibraryManualFailure.h"

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "PDF manual invariant violated: %s\n", what);
    std::abort();
}

// Short enough for many inputs a minute, well inside libFuzzer's own time-out.
constexpr std::chrono::milliseconds readingDeadline{5'000};

// The first run of letters or digits of the pages' text, at most 8 long.
QString firstWord(const std::vector<QString>& pages) {
    for (const QString& page : pages) {
        QString word;
        for (const QChar c : page) {
            if (c.isLetterOrNumber() && word.size() < 8) {
                word += c;
            } else if (!word.isEmpty()) {
                break;
            }
        }
        if (!word.isEmpty()) {
            return word;
        }
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto application = std::make_unique<QGuiApplication>(*argc, *argv);
    if (library::pdfReaderProgram().isEmpty()) {
        std::fprintf(stderr, "the PDF reader program was not built\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzsupport::FuzzWorkspace& workspace = fuzzsupport::FuzzWorkspace::shared();
    workspace.writeFile("manual.pdf", data, size);
    const QString path = QString::fromStdString(workspace.file("manual.pdf"));
    std::vector<QString> pages;
    try {
        pages = library::readPdfPagesApart(path, readingDeadline).texts;
    } catch (const library::SoftwareLibraryManualFailure&) {
        return 0; // refused, or given up at the deadline: never opened in this process
    }
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None ||
        document.pageCount() != static_cast<int>(pages.size())) {
        violated("a file the reader program read does not open alike here");
    }
    const QString word = firstWord(pages);
    if (word.isEmpty()) {
        return 0;
    }
    const std::optional<library::ManualTextMatch> first = library::findManualText(pages, word, std::nullopt);
    if (!first) {
        violated("a word of the text was not found");
    }
    if (first->page < 0 || first->page >= static_cast<int>(pages.size()) || first->start < 0 ||
        first->start + first->length > pages[static_cast<std::size_t>(first->page)].size() ||
        pages[static_cast<std::size_t>(first->page)]
                .mid(first->start, first->length)
                .compare(word, Qt::CaseInsensitive) != 0) {
        violated("a match does not hold the word on its page");
    }
    (void)document.getSelectionAtIndex(first->page, first->start, first->length).bounds();
    // Every match in turn, until the search wraps around to the first.
    std::optional<library::ManualTextMatch> match = first;
    for (int step = 0; step < 64; ++step) {
        match = library::findManualText(pages, word, match);
        if (!match) {
            violated("a word found once was not found again");
        }
        if (*match == *first) {
            break;
        }
    }
    return 0;
}
