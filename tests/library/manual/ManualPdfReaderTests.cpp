#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <thread>
#include <tuple>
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

// The answers come from a process that read a file from outside: each is read back only when it is
// whole and every size in it could be a page's.
TEST(ManualPdfReaderAnswer, ReadsBackWhatItWroteAndRefusesACutOrUnbelievableAnswer) {
    const library::PdfManualPages pages{{QStringLiteral("alpha"), QString(), QStringLiteral("é\nzeppelin")},
                                        {QSizeF(612, 792), QSizeF(0, 0), QSizeF(595.5, 842.25)}};
    const QByteArray answer = library::encodePdfReaderAnswer(pages);
    EXPECT_EQ(library::decodePdfReaderAnswer(answer), pages);
    EXPECT_EQ(library::decodePdfReaderAnswer({}), library::PdfManualPages{});
    const std::vector<QRectF> bounds{QRectF(72, 90.5, 40, 12), QRectF(0, 0, 14'400, 1)};
    const QByteArray boundsAnswer = library::encodePdfSelectionBounds(bounds);
    EXPECT_EQ(library::decodePdfSelectionBounds(boundsAnswer), bounds);
    EXPECT_EQ(library::decodePdfSelectionBounds(library::encodePdfSelectionBounds({})),
              std::vector<QRectF>{});

    const auto number = [](quint32 value) {
        QByteArray bytes;
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.append(static_cast<char>((value >> shift) & 0xFF));
        }
        return bytes;
    };
    const auto points = [&number](float value) { return number(std::bit_cast<quint32>(value)); };
    const auto page = [&](float width, float height) { return points(width) + points(height) + number(0); };
    struct Refused {
        const char* name;
        QByteArray answer;
    };
    const Refused refusedPages[] = {
        {"cut in a size", answer.left(3)},
        {"cut in a length", answer.left(10)},
        {"cut in a text", answer.left(answer.size() - 1)},
        {"a text past the end", points(612) + points(792) + number(0x7FFFFFFF) + "abc"},
        {"no number", page(std::numeric_limits<float>::quiet_NaN(), 792)},
        {"endless", page(612, std::numeric_limits<float>::infinity())},
        {"negative", page(-1, 792)},
        {"larger than a page may be", page(612, 14'401)},
    };
    for (const Refused& r : refusedPages) {
        EXPECT_FALSE(library::decodePdfReaderAnswer(r.answer)) << r.name;
    }
    const Refused refusedBounds[] = {
        {"cut", boundsAnswer.left(boundsAnswer.size() - 1)},
        {"more than it says", number(1) + boundsAnswer.mid(4)},
        {"less than it says", number(3) + boundsAnswer.mid(4)},
        {"no count", {}},
        {"off any page", number(1) + points(-5) + points(0) + points(1) + points(1)},
    };
    for (const Refused& r : refusedBounds) {
        EXPECT_FALSE(library::decodePdfSelectionBounds(r.answer)) << r.name;
    }
}

// What a serving reader program is asked: pages to draw, or where a run of text lies.
TEST(ManualPdfReaderAnswer, RequestsReadBackAsAskedAndNothingElse) {
    const auto drawing =
        library::decodePdfPageRequest(library::encodePdfPageRequest({4, 0}, QSize(85, 110)).chopped(1));
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->pages, (std::vector<int>{4, 0}));
    EXPECT_EQ(drawing->box, QSize(85, 110));
    const auto selection =
        library::decodePdfSelectionRequest(library::encodePdfSelectionRequest(3, 120, 5).chopped(1));
    ASSERT_TRUE(selection);
    EXPECT_EQ(std::tie(selection->page, selection->start, selection->length), std::make_tuple(3, 120, 5));
    for (const char* line : {"select 1 2", "select 1 2 3 4", "select -1 2 3", "select a 2 3", "1 2 3"}) {
        EXPECT_FALSE(library::decodePdfSelectionRequest(line)) << line;
    }
    EXPECT_FALSE(library::decodePdfPageRequest("select 1 2 3"));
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

TEST_F(ManualPdfReaderTest, ReadsEveryPagesTextAndSizeInAProcessOfItsOwn) {
    ASSERT_FALSE(library::pdfReaderProgram().isEmpty());
    const QString path = write("three.pdf", manual_pdf::textPdf({"alpha one", "beta two", "Alpha three"}));
    const library::PdfManualPages pages = library::readPdfPagesApart(path, 20s);
    ASSERT_EQ(pages.texts.size(), 3U);
    EXPECT_TRUE(pages.texts[0].contains(QStringLiteral("alpha one")));
    EXPECT_TRUE(pages.texts[2].contains(QStringLiteral("Alpha three")));
    const library::PdfManualPages manual =
        library::readPdfPagesApart(fixtures + "/docs/camlidl_manual.pdf", 20s);
    ASSERT_EQ(manual.points.size(), 26U);
    EXPECT_NEAR(manual.points[3].width(), 595, 1.0); // A4
    EXPECT_NEAR(manual.points[3].height(), 842, 1.0);
}

TEST_F(ManualPdfReaderTest, RefusesFilesThatDoNotOpenOrHaveNoPages) {
    const std::vector<std::pair<QString, QByteArray>> files{
        {"text.pdf", "not a PDF at all"},
        {"locked.pdf", manual_pdf::lockedPdf()},
        {"empty-tree.pdf",
         manual_pdf::rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})},
    };
    for (const auto& [name, bytes] : files) {
        EXPECT_THROW(library::readPdfPagesApart(write(name, bytes), 20s), SoftwareLibraryManualFailure)
            << name.toStdString();
    }
    EXPECT_THROW(library::readPdfPagesApart(folder.filePath("missing.pdf"), 20s),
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
            EXPECT_EQ(library::readPdfPagesApart(path, 20s, c.limits).texts.size(), 3U);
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
    // The same program says where a run of a page's text lies: within the page, and nowhere for a
    // page the document does not have.
    const std::vector<QRectF> bounds = reader.selectionBounds(1, 0, 8);
    ASSERT_FALSE(bounds.empty());
    for (const QRectF& rect : bounds) {
        EXPECT_TRUE(QRectF(0, 0, 612, 792).contains(rect)) << rect.x() << "," << rect.y();
        EXPECT_GT(rect.width(), 0);
    }
    EXPECT_TRUE(reader.selectionBounds(52, 0, 8).empty());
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
            const common::CancellationToken& cancel) { library::readPdfPagesApart(path, deadline, cancel); },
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
    EXPECT_EQ(library::readPdfPagesApart(path, 20s).texts.size(), 3U);
    {
        library::PdfReaderProcess reader(path, 20s);
        EXPECT_EQ(reader.draw({0, 2}, QSize(85, 110)).size(), 2U);
    }
    EXPECT_THROW(library::readPdfPagesApart(write("loop.pdf", selfHoldingPageTree()), 300ms),
                 SoftwareLibraryManualFailure);
    common::ChildProgram::setSystemFeatures({});
    EXPECT_EQ(readerChildren(earlier), std::vector<int>{});
}

} // namespace
