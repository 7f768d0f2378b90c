#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <thread>
#include <unistd.h>

#include "ManualPdfFixture.h"
#include "library/ManualPdfReader.h"
#include "library/ManualPdfReaderAnswer.h"
#include "library/ManualPdfReaderProcess.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace {

using library::PdfPagePicture;
using library::SoftwareLibraryManualFailure;
using namespace std::chrono_literals;

const QString fixtures = QStringLiteral(TESSARINE_FIXTURES);

// A page tree that holds itself as its own page: the PDF library never finishes opening it.
QByteArray selfHoldingPageTree() {
    return manual_pdf::rawPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

class ManualPdfReaderTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(manual_pdf::writeFile(path, bytes));
        return path;
    }
};

TEST(ManualPdfReaderAnswer, ReadsBackWhatItWroteAndRefusesACutAnswer) {
    const std::vector<QString> pages{QStringLiteral("alpha"), QString(), QStringLiteral("é\nzeppelin")};
    const QByteArray answer = library::encodePdfReaderAnswer(pages);
    EXPECT_EQ(library::decodePdfReaderAnswer(answer), pages);
    EXPECT_EQ(library::decodePdfReaderAnswer({}), std::vector<QString>{});
    for (const qsizetype cut : {qsizetype{1}, qsizetype{3}, answer.size() - 1}) {
        EXPECT_FALSE(library::decodePdfReaderAnswer(answer.left(cut))) << cut;
    }
    EXPECT_FALSE(library::decodePdfReaderAnswer(QByteArray("\xff\xff\xff\x7f"
                                                           "abc",
                                                           7)));
}

// A picture answer comes from a process that read a file from outside: it is read back only when
// every picture is one that was asked for, not empty, inside the box and whole.
TEST(ManualPdfReaderAnswer, ReadsBackPicturesAndRefusesWhatWasNotAskedFor) {
    QImage first(3, 2, QImage::Format_RGB32);
    first.fill(QColor(10, 20, 30));
    first.setPixelColor(2, 1, Qt::white);
    QImage second(1, 4, QImage::Format_ARGB32);
    second.fill(QColor(200, 100, 0));
    const QByteArray answer = library::encodePdfPagePictures({{7, first}, {2, second}});
    const auto pictures = library::decodePdfPagePictures(answer, {2, 7}, QSize(4, 4));
    ASSERT_TRUE(pictures);
    ASSERT_EQ(pictures->size(), 2U);
    EXPECT_EQ((*pictures)[0].page, 7);
    EXPECT_EQ((*pictures)[0].picture, first);
    EXPECT_EQ((*pictures)[1].page, 2);
    EXPECT_EQ((*pictures)[1].picture.size(), QSize(1, 4));
    EXPECT_EQ((*pictures)[1].picture.pixelColor(0, 3), QColor(200, 100, 0));
    EXPECT_EQ(library::decodePdfPagePictures({}, {1}, QSize(4, 4))->size(), 0U);

    // One picture's header: page, width, height.
    const auto header = [](quint32 page, quint32 width, quint32 height) {
        QByteArray bytes;
        for (const quint32 number : {page, width, height}) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.append(static_cast<char>((number >> shift) & 0xFF));
            }
        }
        return bytes;
    };
    struct Refused {
        const char* name;
        QByteArray answer;
        QSize box;
    };
    const Refused refused[] = {
        {"cut in the header", answer.left(10), QSize(4, 4)},
        {"cut in the pixels", answer.left(answer.size() - 1), QSize(4, 4)},
        {"wider than the box", answer, QSize(2, 4)},
        {"taller than the box", answer, QSize(4, 3)},
        {"a page not asked for", header(5, 1, 1) + QByteArray(4, '\0'), QSize(4, 4)},
        {"no width", header(2, 0, 1), QSize(4, 4)},
        {"pixels past the end", header(2, 0xFFFF, 0xFFFF) + QByteArray(16, '\0'), QSize(0xFFFF, 0xFFFF)},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(library::decodePdfPagePictures(r.answer, {2, 7}, r.box)) << r.name;
    }
}

TEST_F(ManualPdfReaderTest, ReadsEveryPagesTextInAProcessOfItsOwn) {
    ASSERT_FALSE(library::pdfReaderProgram().isEmpty());
    const QString path = write("three.pdf", manual_pdf::textPdf({"alpha one", "beta two", "Alpha three"}));
    const std::vector<QString> pages = library::readPdfPageTextsApart(path, 20s);
    ASSERT_EQ(pages.size(), 3U);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("alpha one")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Alpha three")));
}

TEST_F(ManualPdfReaderTest, RefusesFilesThatDoNotOpenOrHaveNoPages) {
    const std::vector<std::pair<QString, QByteArray>> files{
        {"text.pdf", "not a PDF at all"},
        {"locked.pdf", manual_pdf::lockedPdf()},
        {"empty-tree.pdf",
         manual_pdf::rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})},
    };
    for (const auto& [name, bytes] : files) {
        EXPECT_THROW(library::readPdfPageTextsApart(write(name, bytes), 20s), SoftwareLibraryManualFailure)
            << name.toStdString();
    }
    EXPECT_THROW(library::readPdfPageTextsApart(folder.filePath("missing.pdf"), 20s),
                 SoftwareLibraryManualFailure);
}

TEST_F(ManualPdfReaderTest, AReaderOverItsLimitsIsRefusedLikeAFileThatDoesNotOpen) {
    const QString path = write("three.pdf", manual_pdf::textPdf({"alpha one", "beta two", "Alpha three"}));
    struct Case {
        const char* name;
        library::PdfReaderLimits limits;
        bool read;
    };
    const std::vector<Case> cases{
        {"the usual limits", {}, true},
        // Too little memory to load the PDF library at all.
        {"memory", {.memoryBytes = 32ULL * 1024 * 1024}, false},
        {"answer", {.answerBytes = 8}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            EXPECT_EQ(library::readPdfPageTextsApart(path, 20s, c.limits).size(), 3U);
            EXPECT_TRUE(c.read);
        } catch (const SoftwareLibraryManualFailure& failure) {
            EXPECT_FALSE(c.read);
            EXPECT_EQ(failure.kind(), SoftwareLibraryManualFailure::Kind::response);
            // The reader shows the same sentence as for a file that does not open.
            EXPECT_EQ(library::userMessage(failure),
                      QStringLiteral("The manual could not be downloaded. Please try again."));
        }
        // The reader program kept running for an open document runs under the same limits.
        library::PdfReaderProcess reader(path, 20s, c.limits);
        try {
            EXPECT_EQ(reader.draw({0, 2}, QSize(85, 110)).size(), 2U);
            EXPECT_TRUE(c.read);
        } catch (const SoftwareLibraryManualFailure& failure) {
            EXPECT_FALSE(c.read);
            EXPECT_EQ(failure.kind(), SoftwareLibraryManualFailure::Kind::response);
        }
    }
}

// One reader program serves an open document: it opens the file once and draws what it is asked,
// at any size, until the document is closed; then nothing more is drawn.
TEST(ManualPdfReaderProcess, OneProgramDrawsTheDocumentsPagesUntilItIsClosed) {
    library::PdfReaderProcess reader(fixtures + "/docs/gputils_manual.pdf", 20s);
    struct Ask {
        std::vector<int> pages;
        QSize box;
        std::vector<int> drawn;
        QSize size;
    };
    const Ask asks[] = {
        {{0, 51, 52}, QSize(85, 110), {0, 51}, QSize(85, 110)}, // 52: past the last page
        {{1}, QSize(612, 792), {1}, QSize(612, 792)},
        {{3, 2}, QSize(100, 100), {3, 2}, QSize(77, 100)},
    };
    for (const Ask& ask : asks) {
        const std::vector<PdfPagePicture> pictures = reader.draw(ask.pages, ask.box);
        std::vector<int> drawn;
        for (const PdfPagePicture& picture : pictures) {
            drawn.push_back(picture.page);
            EXPECT_EQ(picture.picture.size(), ask.size);
        }
        EXPECT_EQ(drawn, ask.drawn);
    }
    EXPECT_EQ(reader.starts(), 1);
    EXPECT_EQ(reader.pagesAsked(), (std::vector<int>{0, 51, 52, 1, 3, 2}));
    EXPECT_FALSE(reader.failed());
    reader.close();
    EXPECT_THROW(reader.draw({0}, QSize(85, 110)), common::OperationCancelled);
    EXPECT_EQ(reader.starts(), 1);
}

// A file that holds the reader program: the drawing fails at its deadline, and every later one fails
// at once without starting the program again. Closing it stops a drawing under way long before its
// deadline.
TEST_F(ManualPdfReaderTest, AServingReaderThatHangsFailsOnceAndIsStoppedWhenClosed) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    {
        library::PdfReaderProcess reader(path, 300ms);
        EXPECT_THROW(reader.draw({0}, QSize(85, 110)), SoftwareLibraryManualFailure);
        EXPECT_TRUE(reader.failed());
        EXPECT_THROW(reader.draw({1}, QSize(85, 110)), SoftwareLibraryManualFailure);
        EXPECT_EQ(reader.starts(), 1);
    }
    auto reader = std::make_shared<library::PdfReaderProcess>(path, 600s);
    auto drawing = platform::offThread(platform::WorkPool::processes(),
                                       [reader] { return reader->draw({0}, QSize(85, 110)); });
    QDeadlineTimer started(30'000);
    while (reader->starts() == 0 && !started.hasExpired()) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms); // the drawing waits for its answer
    reader->close();
    drawing.waitForFinished();
    common::Outcome<std::vector<PdfPagePicture>> outcome = drawing.takeResult();
    EXPECT_THROW(std::move(outcome).take(), common::OperationCancelled);
    EXPECT_FALSE(reader->failed());
}

// Pages of real manuals drawn by the reader program: each fitted into the box with its page's
// proportions (US Letter fills an 85 x 110 box, A4 is narrower), opaque, white where the page is
// blank and dark where its text is; a page the manual does not have is left out.
TEST(ManualPdfPictures, DrawsThePagesOfARealManualInAProcessOfItsOwn) {
    struct Case {
        const char* file;
        std::vector<int> pages;
        std::vector<int> drawn;
        QSize size;
    };
    const Case cases[] = {
        {"gputils_manual.pdf", {0, 51, 52, 1}, {0, 51, 1}, QSize(85, 110)},
        {"camlidl_manual.pdf", {3}, {3}, QSize(78, 110)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<PdfPagePicture> pictures =
            library::PdfReaderProcess(fixtures + "/docs/" + c.file, 20s).draw(c.pages, QSize(85, 110));
        std::vector<int> drawn;
        for (const PdfPagePicture& picture : pictures) {
            drawn.push_back(picture.page);
            EXPECT_EQ(picture.picture.size(), c.size);
            EXPECT_FALSE(picture.picture.hasAlphaChannel());
            int dark = 0;
            int white = 0;
            for (int y = 0; y < picture.picture.height(); ++y) {
                for (int x = 0; x < picture.picture.width(); ++x) {
                    const int lightness = picture.picture.pixelColor(x, y).lightness();
                    dark += lightness < 230; // small text is drawn in greys
                    white += lightness == 255;
                }
            }
            EXPECT_GT(dark, 20) << "page " << picture.page;
            EXPECT_GT(white, picture.picture.width() * picture.picture.height() / 2)
                << "page " << picture.page;
        }
        EXPECT_EQ(drawn, c.pages.size() == drawn.size() ? c.pages : c.drawn);
    }
    EXPECT_THROW(library::PdfReaderProcess(fixtures + "/docs/abcguide.txt", 20s).draw({0}, QSize(85, 110)),
                 SoftwareLibraryManualFailure);
    // The answer's cap holds for pictures too: three thumbnails take more than 100 kB.
    EXPECT_THROW(
        library::PdfReaderProcess(fixtures + "/docs/gputils_manual.pdf", 20s, {.answerBytes = 100'000})
            .draw({0, 1, 2}, QSize(85, 110)),
        SoftwareLibraryManualFailure);
}

// What the reader program is asked to do with a manual: read its pages' text, or draw its pages.
struct Request {
    const char* name;
    std::function<void(const QString& path, std::chrono::milliseconds deadline,
                       const common::CancellationToken& cancel)>
        run;
    // How the work names itself while it runs.
    QString described;
};

std::vector<Request> requests() {
    return {
        {"reading the text",
         [](const QString& path, std::chrono::milliseconds deadline,
            const common::CancellationToken& cancel) {
             library::readPdfPageTextsApart(path, deadline, cancel);
         },
         QStringLiteral("child program: the PDF reader program on loop.pdf")},
        {"drawing pages for an open document",
         [](const QString& path, std::chrono::milliseconds deadline,
            const common::CancellationToken& cancel) {
             library::PdfReaderProcess(path, deadline).draw({0, 1}, QSize(85, 110), cancel);
         },
         QStringLiteral("child program: the PDF reader program drawing pages of loop.pdf")},
    };
}

TEST_F(ManualPdfReaderTest, AFileThePdfLibraryNeverFinishesIsGivenUpAtTheDeadline) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.name);
        try {
            request.run(path, 500ms, {});
            FAIL() << "the reader answered";
        } catch (const SoftwareLibraryManualFailure& failure) {
            EXPECT_EQ(failure.kind(), SoftwareLibraryManualFailure::Kind::response);
        }
    }
}

TEST_F(ManualPdfReaderTest, CancellingStopsTheReaderAndSaysSo) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.name);
        common::CancellationSource source;
        std::thread canceller([&source] {
            std::this_thread::sleep_for(300ms);
            source.cancel();
        });
        EXPECT_THROW(request.run(path, 60s, source.token()), common::OperationCancelled);
        canceller.join();
    }
}

// A manual still being read or drawn when the program ends: the end of the program's work stops the
// reader program, so the drain of the pools does not wait for the reader's own deadline.
TEST_F(ManualPdfReaderTest, TheProgramsEndStopsTheReader) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.name);
        auto reading = platform::offThread(platform::WorkPool::processes(),
                                           [path, run = request.run] { run(path, 600s, {}); });
        const QStringList described{request.described};
        QDeadlineTimer started(30'000);
        while (platform::WorkPool::processes().running() != described && !started.hasExpired()) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(platform::WorkPool::processes().running(), described);
        EXPECT_TRUE(platform::drainWorkPools(std::chrono::steady_clock::now() + 60s).isEmpty());
        ASSERT_TRUE(reading.isFinished());
        common::Outcome<common::Done> outcome = reading.takeResult();
        EXPECT_THROW(std::move(outcome).take(), common::OperationCancelled);
    }
}

// The reader programs this program started that are still there, running or ended but not reaped,
// apart from those in `earlier` (another test's reader may still be being reaped on a worker).
std::vector<int> readerChildren(const std::vector<int>& earlier = {}) {
    std::vector<int> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state parent ...": the name, cut to 15 bytes, may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype nameStart = line.indexOf('(');
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameStart < 0 || nameEnd < nameStart) {
            continue;
        }
        const QByteArray name = line.mid(nameStart + 1, nameEnd - nameStart - 1);
        const QList<QByteArray> rest = line.mid(nameEnd + 2).split(' ');
        if (rest.size() > 1 && rest[1].toInt() == ::getpid() &&
            QByteArray(library::pdfReaderProgramName).startsWith(name) &&
            std::find(earlier.begin(), earlier.end(), pid) == earlier.end()) {
            children.push_back(pid);
        }
    }
    return children;
}

// A reader given up, cancelled while it runs or at its deadline, is stopped and reaped: nothing of it
// is left behind.
TEST_F(ManualPdfReaderTest, AReaderGivenUpLeavesNoProcessBehind) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    const std::vector<int> earlier = readerChildren();
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.name);
        common::CancellationSource source;
        std::thread canceller([&source, &earlier] {
            QDeadlineTimer started(30'000);
            while (readerChildren(earlier).empty() && !started.hasExpired()) {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_EQ(readerChildren(earlier).size(), 1U);
            source.cancel();
        });
        EXPECT_THROW(request.run(path, 600s, source.token()), common::OperationCancelled);
        canceller.join();
        EXPECT_EQ(readerChildren(earlier), std::vector<int>{}) << "cancelled";

        EXPECT_THROW(request.run(path, 300ms, {}), SoftwareLibraryManualFailure);
        EXPECT_EQ(readerChildren(earlier), std::vector<int>{}) << "past its deadline";
    }
}

// The reader draws without a display whatever this program's environment says, and keeps the rest of
// it.
TEST(ManualPdfReaderStart, TheReaderDrawsOffscreenAndKeepsTheRestOfTheEnvironment) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("TESSARINE_CHILD_TEST", "kept");
    const std::unique_ptr<common::ChildProgram> child = library::startPdfReader(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo \"$QT_QPA_PLATFORM $TESSARINE_CHILD_TEST\"")}, {});
    qunsetenv("TESSARINE_CHILD_TEST");
    qputenv("QT_QPA_PLATFORM", platform);
    child->closeInput();
    char buffer[64];
    const ssize_t got = ::read(child->output(), buffer, sizeof buffer);
    EXPECT_EQ(QByteArray(buffer, static_cast<int>(std::max<ssize_t>(got, 0))),
              QByteArray("offscreen kept\n"));
    EXPECT_TRUE(child->exitedWell());
    EXPECT_THROW(library::startPdfReader(QStringLiteral("/nonexistent/reader"), {}, {}),
                 SoftwareLibraryManualFailure);
}

// On a system without process descriptors (Linux before 5.3) or close_range (before 5.9) a manual is
// still read and drawn, and its reader is reaped.
TEST_F(ManualPdfReaderTest, ManualsAreReadAndDrawnWithoutPidfdOrCloseRange) {
    const QString path = write("three.pdf", manual_pdf::textPdf({"alpha one", "beta two", "Alpha three"}));
    const std::vector<int> earlier = readerChildren();
    common::ChildProgram::setSystemFeatures({.processDescriptor = false, .closeRange = false});
    EXPECT_EQ(library::readPdfPageTextsApart(path, 20s).size(), 3U);
    {
        library::PdfReaderProcess reader(path, 20s);
        EXPECT_EQ(reader.draw({0, 2}, QSize(85, 110)).size(), 2U);
    }
    EXPECT_THROW(library::readPdfPageTextsApart(write("loop.pdf", selfHoldingPageTree()), 300ms),
                 SoftwareLibraryManualFailure);
    common::ChildProgram::setSystemFeatures({});
    EXPECT_EQ(readerChildren(earlier), std::vector<int>{});
}

} // namespace
