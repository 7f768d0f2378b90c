#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <thread>

#include "ManualPdfFixture.h"
#include "library/ManualPdfReader.h"
#include "library/ManualPdfReaderAnswer.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "platform/OffThread.h"

namespace {

using library::SoftwareLibraryManualFailure;
using namespace std::chrono_literals;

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
    }
}

TEST_F(ManualPdfReaderTest, AFileThePdfLibraryNeverFinishesOpeningIsGivenUpAtTheDeadline) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    try {
        library::readPdfPageTextsApart(path, 500ms);
        FAIL() << "the file was read";
    } catch (const SoftwareLibraryManualFailure& failure) {
        EXPECT_EQ(failure.kind(), SoftwareLibraryManualFailure::Kind::response);
    }
}

TEST_F(ManualPdfReaderTest, CancellingStopsTheReaderAndSaysSo) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    common::CancellationSource source;
    std::thread canceller([&source] {
        std::this_thread::sleep_for(300ms);
        source.cancel();
    });
    EXPECT_THROW(library::readPdfPageTextsApart(path, 60s, source.token()), common::OperationCancelled);
    canceller.join();
}

// A manual still being read when the program ends: the end of the program's work stops the reader
// program, so the drain of the pools does not wait for the reading's own deadline.
TEST_F(ManualPdfReaderTest, TheProgramsEndStopsTheReader) {
    const QString path = write("loop.pdf", selfHoldingPageTree());
    auto reading = platform::offThread(platform::WorkPool::processes(),
                                       [path] { return library::readPdfPageTextsApart(path, 600s); });
    const QStringList described{QStringLiteral("child program: the PDF reader program on loop.pdf")};
    QDeadlineTimer started(30'000);
    while (platform::WorkPool::processes().running() != described && !started.hasExpired()) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(platform::WorkPool::processes().running(), described);
    EXPECT_TRUE(platform::drainWorkPools(std::chrono::steady_clock::now() + 60s).isEmpty());
    ASSERT_TRUE(reading.isFinished());
    common::Outcome<std::vector<QString>> outcome = reading.takeResult();
    EXPECT_THROW(std::move(outcome).take(), common::OperationCancelled);
}

} // namespace
