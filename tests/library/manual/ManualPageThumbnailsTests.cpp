// The page thumbnails of a PDF manual, drawn by the document's PDF reader program: the rows a view
// asks for get their pictures; a file that holds the reader is given up at the deadline, at a change
// of document and at the program's end, without any picture and without holding the pool.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <thread>

#include "ManualPdfFixture.h"
#include "RunToEnd.h"
#include "library/ManualPageThumbnails.h"
#include "library/ManualPdfReaderProcess.h"
#include "platform/OffThread.h"

namespace {

using library::ManualPageThumbnails;
using library::PdfReaderProcess;
using namespace std::chrono_literals;

const QString gputils = QStringLiteral(TESSARINE_FIXTURES "/docs/gputils_manual.pdf");
const QString drawingLoop = QStringLiteral("child program: the PDF reader program drawing pages of loop.pdf");

// A page tree that holds itself as its own page: the PDF library never finishes opening it.
QString writeLoop(const QTemporaryDir& folder) {
    const QString path = folder.filePath("loop.pdf");
    EXPECT_TRUE(
        manual_pdf::writeFile(path, manual_pdf::rawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                        "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"})));
    return path;
}

// Asks for the pictures of the rows, as a view does when it paints them.
void ask(const ManualPageThumbnails& thumbnails, std::initializer_list<int> rows) {
    for (const int row : rows) {
        EXPECT_FALSE(thumbnails.data(thumbnails.index(row), Qt::DecorationRole).isValid());
    }
}

QImage picture(const ManualPageThumbnails& thumbnails, int row) {
    return thumbnails.data(thumbnails.index(row), Qt::DecorationRole).value<QImage>();
}

bool waitUntilRunning(const QStringList& described) {
    QDeadlineTimer started(30'000);
    while (platform::WorkPool::processes().running() != described && !started.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(10ms);
    }
    return platform::WorkPool::processes().running() == described;
}

TEST(ManualPageThumbnails, TheRowsAskedForGetPicturesOfTheirPages) {
    struct Case {
        qreal pixelRatio;
        QSize pixels;
    };
    for (const Case c : {Case{1.0, QSize(85, 110)}, Case{2.0, QSize(170, 220)}}) {
        SCOPED_TRACE(c.pixelRatio);
        ManualPageThumbnails thumbnails;
        const auto reader = std::make_shared<PdfReaderProcess>(gputils);
        thumbnails.setDocument(reader, 52, c.pixelRatio);
        EXPECT_EQ(thumbnails.rowCount(), 52);
        EXPECT_EQ(thumbnails.data(thumbnails.index(4), Qt::DisplayRole).toString(), "5");
        ask(thumbnails, {0, 1, 50, 51});
        ASSERT_TRUE(spinUntil([&] { return thumbnails.drawnCount() == 4; }));
        for (const int row : {0, 1, 50, 51}) {
            const QImage drawn = picture(thumbnails, row);
            EXPECT_EQ(drawn.size(), c.pixels) << row;
            EXPECT_EQ(drawn.devicePixelRatio(), c.pixelRatio) << row;
        }
        EXPECT_TRUE(picture(thumbnails, 2).isNull()); // never asked for: never drawn
        EXPECT_FALSE(thumbnails.gaveUp());
        EXPECT_EQ(reader->starts(), 1); // one reader program for the document
    }
}

// A document the reader never finishes: the batch is given up at the deadline and no other batch is
// started for it.
TEST(ManualPageThumbnails, ADocumentThatHoldsTheReaderIsGivenUpAtTheDeadline) {
    QTemporaryDir folder;
    ManualPageThumbnails thumbnails;
    thumbnails.setDocument(std::make_shared<PdfReaderProcess>(writeLoop(folder), 300ms), 40, 1.0);
    ask(thumbnails, {0, 1, 2});
    ASSERT_TRUE(spinUntil([&] { return thumbnails.gaveUp(); }));
    ask(thumbnails, {20, 21});
    QCoreApplication::processEvents();
    EXPECT_TRUE(platform::WorkPool::processes().running().isEmpty());
    EXPECT_EQ(thumbnails.drawnCount(), 0);
}

// A reader still drawing for a document that is replaced, or for a list that goes, is stopped then,
// long before its deadline: the pool has nothing left running.
TEST(ManualPageThumbnails, AReplacedOrClosedDocumentStopsItsReader) {
    QTemporaryDir folder;
    const QString loop = writeLoop(folder);
    {
        ManualPageThumbnails thumbnails;
        thumbnails.setDocument(std::make_shared<PdfReaderProcess>(loop, 600s), 3, 1.0);
        ask(thumbnails, {0});
        ASSERT_TRUE(waitUntilRunning({drawingLoop}));
        thumbnails.setDocument(std::make_shared<PdfReaderProcess>(gputils), 52, 1.0);
        ask(thumbnails, {0});
        ASSERT_TRUE(spinUntil([&] { return thumbnails.drawnCount() == 1; }));
        EXPECT_TRUE(spinUntil([] { return platform::WorkPool::processes().running().isEmpty(); }));

        thumbnails.setDocument(std::make_shared<PdfReaderProcess>(loop, 600s), 3, 1.0);
        ask(thumbnails, {1});
        ASSERT_TRUE(waitUntilRunning({drawingLoop}));
    }
    EXPECT_TRUE(spinUntil([] { return platform::WorkPool::processes().running().isEmpty(); }));
}

// The quit's drain of the pools stops a reader that draws for ever: the drain ends with nothing left
// running, and the list asks for nothing more for that document. (A program that goes on, as the
// tests do, draws the next document again.)
TEST(ManualPageThumbnails, TheProgramsEndStopsADrawingThatNeverEnds) {
    QTemporaryDir folder;
    ManualPageThumbnails thumbnails;
    thumbnails.setDocument(std::make_shared<PdfReaderProcess>(writeLoop(folder), 600s), 3, 1.0);
    ask(thumbnails, {0, 1});
    ASSERT_TRUE(waitUntilRunning({drawingLoop}));
    EXPECT_TRUE(platform::drainWorkPools(std::chrono::steady_clock::now() + 60s).isEmpty());
    ASSERT_TRUE(spinUntil([&] { return thumbnails.gaveUp(); }));
    EXPECT_EQ(thumbnails.drawnCount(), 0);

    thumbnails.setDocument(std::make_shared<PdfReaderProcess>(gputils), 52, 1.0);
    EXPECT_FALSE(thumbnails.gaveUp());
    ask(thumbnails, {0});
    ASSERT_TRUE(spinUntil([&] { return thumbnails.drawnCount() == 1; }));
}

} // namespace
