#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ManualPdfFixture.h"
#include "RunToEnd.h"
#include "ScriptedCompanion.h"
#include "ViewTestSupport.h"
#include "library/ManualPageThumbnails.h"
#include "library/ManualPdfReaderProcess.h"
#include "library/SoftwareLibraryManualModel.h"
#include "platform/OffThread.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ManualTextView.h"
#include "ui/Library/Manual/SoftwareLibraryManualView.h"
#include "ui/Library/Manual/SoftwareManualPDFView.h"

using library::PdfReaderProcess;
using library::SoftwareLibraryAsset;
using namespace std::chrono_literals;
using library::SoftwareLibraryManualModel;

namespace {

const QString fixtures = QStringLiteral(TESSARINE_FIXTURES);

SoftwareLibraryAsset manualAsset(const std::string& id, const std::string& name) {
    SoftwareLibraryAsset asset;
    asset.id = id;
    asset.name = name;
    asset.kind = "manual";
    asset.matchStatus = "candidate";
    asset.credit = "Manual preserved by Color Computer Archive";
    asset.sourceURL =
        QUrl("https://colorcomputerarchive.com/repo/Documents/Manuals/" + QString::fromStdString(id));
    return asset;
}

// A reader over a model whose companion hands over one local file.
class ReaderTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    std::shared_ptr<ScriptedCompanion> companion = std::make_shared<ScriptedCompanion>();
    SoftwareLibraryManualModel model;
    std::unique_ptr<SoftwareLibraryManualView> view;

    void TearDown() override {
        view.reset();
        qApp->setPalette(lightPalette());
    }

    void makeView(bool showPages = false) {
        view = std::make_unique<SoftwareLibraryManualView>(model, viewTest::context(), showPages);
        viewTest::present(view.get(), QSize(760, 620));
    }

    void openFile(const QString& path, const SoftwareLibraryAsset& asset) {
        const QUrl url = QUrl::fromLocalFile(path);
        companion->answer = [url](const CompanionLibraryRequest&) {
            CompanionLibraryResponse response;
            response.assetFileURL = url;
            return response;
        };
        model.open(asset, folder.filePath("Manuals"), companion);
        ASSERT_TRUE(spinUntil([this] { return !model.loading(); }));
        ASSERT_FALSE(model.error()) << model.error()->toStdString();
    }

    template <typename T = QWidget> T* child(const QString& name) const {
        return viewTest::find<T>(view.get(), name);
    }
};

// The page view has a picture for every page on screen, and for no other.
bool drawsWhatItShows(const SoftwareManualPDFView& pdf) {
    return !pdf.visiblePages().empty() && pdf.keptPages() == pdf.visiblePages();
}

// Pixels darker than the page view's own placeholder text: only a page's picture draws them.
int printedPixels(SoftwareManualPDFView& pdf) {
    const QImage shown = pdf.viewport()->grab().toImage();
    int printed = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            printed += shown.pixelColor(x, y).lightness() < 60;
        }
    }
    return printed;
}

// A page tree that holds itself as its own page: the PDF library never finishes opening it, so the
// reader program never answers.
QString writeHangingPdf(const QTemporaryDir& folder) {
    const QString path = folder.filePath("loop.pdf");
    EXPECT_TRUE(
        manual_pdf::writeFile(path, manual_pdf::rawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                        "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"})));
    return path;
}

} // namespace

TEST_F(ReaderTest, WithoutAManualItAsksForOneAndOffersNoRetry) {
    makeView();
    EXPECT_EQ(child<SymbolLabel>(manualIds::title)->text(), "Software Manual");
    EXPECT_EQ(view->windowTitle(), "Software Manual");
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget()->objectName(), manualIds::empty);
    EXPECT_EQ(child<QLabel>(manualIds::emptyMessage)->text(), "Choose a manual from the Software Library.");
    EXPECT_FALSE(child(manualIds::retry)->isVisible());
    EXPECT_EQ(child<QLabel>(manualIds::credit)->text(), "Manual preserved by Color Computer Archive");
    EXPECT_FALSE(child(manualIds::source)->isVisible());
    EXPECT_FALSE(child(manualIds::privateNote)->isVisible());
    EXPECT_FALSE(child(manualIds::navigation)->isVisible());
    viewTest::screenshot(view.get(), "manual-reader-no-manual-light");
    qApp->setPalette(darkPalette());
    viewTest::settle();
    viewTest::expectReadable(view.get(), "after switching to dark");
    viewTest::screenshot(view.get(), "manual-reader-no-manual-dark");
    qApp->setPalette(lightPalette());
    viewTest::settle();
    viewTest::expectReadable(view.get(), "after switching to light");
    setApplicationTextScale(1.8);
    viewTest::settle();
    viewTest::expectTextsAtScale(view.get(), 1.8, "at 1.8");
    viewTest::screenshot(view.get(), "manual-reader-no-manual-text-1.8");
    setApplicationTextScale(1.0);
}

TEST_F(ReaderTest, ShowsATextManualAndFindsInItsText) {
    makeView();
    openFile(fixtures + "/docs/abcguide.txt", manualAsset("abcguide", "abc Notation Guide"));
    viewTest::settle();
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget(), view->textView());
    EXPECT_EQ(view->windowTitle(), "abc Notation Guide");
    EXPECT_TRUE(child(manualIds::textFind)->isVisible());
    EXPECT_FALSE(child(manualIds::fit)->isVisible());
    EXPECT_FALSE(child(manualIds::navigation)->isVisible());
    EXPECT_TRUE(child(manualIds::textFind)->isEnabled());
    ASSERT_TRUE(spinUntil([this] { return model.readingReady(); }));
    auto* text = child<QPlainTextEdit>(manualIds::text);
    EXPECT_TRUE(text->toPlainText().startsWith(model.text()->left(40)));
    EXPECT_TRUE(text->isReadOnly());

    QTest::mouseClick(child<QPushButton>(manualIds::textFind), Qt::LeftButton);
    EXPECT_TRUE(child(manualIds::textFindBar)->isVisible());
    auto* field = child<QLineEdit>(manualIds::textFindField);
    QTest::keyClicks(field, "tune");
    EXPECT_EQ(text->textCursor().selectedText().toLower(), "tune");
    const int first = text->textCursor().selectionStart();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_GT(text->textCursor().selectionStart(), first);
    QTest::keyClicks(field, "zzqq");
    EXPECT_EQ(child<QLabel>(manualIds::textFindStatus)->text(), "Not found");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    viewTest::settle();
    viewTest::screenshot(view.get(), "manual-reader-text");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(child(manualIds::textFindBar)->isVisible());
}

TEST_F(ReaderTest, NavigatesAndFindsInAPdf) {
    ASSERT_TRUE(manual_pdf::writePdf(folder.filePath("three.pdf"), {"alpha one", "beta two", "Alpha three"}));
    makeView(true);
    openFile(folder.filePath("three.pdf"), manualAsset("three", "Three Pages"));
    ASSERT_TRUE(spinUntil([this] { return model.readingReady(); }));
    viewTest::settle();
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget()->findChild<SoftwareManualPDFView*>(),
              view->pdfView());
    EXPECT_TRUE(child(manualIds::navigation)->isEnabled());
    EXPECT_EQ(child<QLabel>(manualIds::pageCount)->text(), "of 3");
    EXPECT_FALSE(child(manualIds::previousPage)->isEnabled());
    EXPECT_TRUE(child(manualIds::nextPage)->isEnabled());
    EXPECT_FALSE(child(manualIds::findNext)->isEnabled());

    const int fitted = view->pdfView()->pageLayout().pages[0].width();
    QTest::mouseClick(child<QToolButton>(manualIds::zoomIn), Qt::LeftButton);
    EXPECT_GT(view->pdfView()->pageLayout().pages[0].width(), fitted);
    QTest::mouseClick(child<QToolButton>(manualIds::zoomOut), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(manualIds::zoomOut), Qt::LeftButton);
    EXPECT_LT(view->pdfView()->pageLayout().pages[0].width(), fitted);
    QTest::mouseClick(child<QPushButton>(manualIds::fit), Qt::LeftButton);
    EXPECT_EQ(view->pdfView()->pageLayout().pages[0].width(), fitted);

    auto* page = child<QLineEdit>(manualIds::pageField);
    const std::pair<QString, QString> typed[] = {{"0", "1"}, {"9", "3"}, {"2", "2"}};
    for (const auto& [entered, shown] : typed) {
        page->selectAll();
        QTest::keyClicks(page, entered);
        QTest::keyClick(page, Qt::Key_Return);
        EXPECT_EQ(page->text(), shown) << entered.toStdString();
        EXPECT_EQ(model.page(), shown.toInt());
    }
    ASSERT_TRUE(spinUntil([this] { return view->pdfView()->currentPageIndex() == 1; }));

    auto* search = child<QLineEdit>(manualIds::search);
    QTest::keyClicks(search, "ALPHA");
    EXPECT_TRUE(child(manualIds::findNext)->isEnabled());
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return model.selection().has_value() && !model.searching(); }));
    EXPECT_EQ(model.selection()->page, 0);                        // nothing was selected: from the start
    ASSERT_TRUE(spinUntil([this] { return model.page() == 1; })); // the view scrolled to the match
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return model.selection()->page == 2 && !model.searching(); }));
    ASSERT_TRUE(spinUntil([this] { return model.page() == 3; }));
    EXPECT_FALSE(view->pdfView()->shownMatchRects().empty());
    EXPECT_TRUE(child<QLabel>(manualIds::searchMessage)->isHidden());
    // The page on screen is drawn by the document's reader program.
    ASSERT_TRUE(spinUntil([this] { return drawsWhatItShows(*view->pdfView()); }));
    EXPECT_GT(printedPixels(*view->pdfView()), 0);

    // The thumbnails column draws the pages it shows.
    EXPECT_TRUE(child(manualIds::pages)->isVisible());
    ASSERT_TRUE(spinUntil([this] { return view->thumbnails()->drawnCount() == 3; }));
    EXPECT_EQ(child<QToolButton>(manualIds::thumbnails)->toolTip(), "Hide page thumbnails");
    QTest::mouseClick(child<QToolButton>(manualIds::thumbnails), Qt::LeftButton);
    EXPECT_FALSE(child(manualIds::pages)->isVisible());
    EXPECT_EQ(child<QToolButton>(manualIds::thumbnails)->toolTip(), "Show page thumbnails");
    QTest::mouseClick(child<QToolButton>(manualIds::thumbnails), Qt::LeftButton);

    search->selectAll();
    QTest::keyClicks(search, "nowhere");
    QTest::mouseClick(child<QPushButton>(manualIds::findNext), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !model.searchMessage().isEmpty(); }));
    viewTest::settle();
    EXPECT_EQ(child<QLabel>(manualIds::searchMessage)->text(),
              "No matching text. Scanned pages may not contain searchable text.");
    EXPECT_EQ(model.selection()->page, 2);
}

// In the library's manual sheet Return in the page or find field acts there and leaves the sheet
// open: the sheet's default button ("Done") must not see it. Escape in the find field ends the find
// first.
TEST_F(ReaderTest, ReturnAndAFirstEscapeInThePdfFieldsDoNotCloseTheSheet) {
    ASSERT_TRUE(manual_pdf::writePdf(folder.filePath("two.pdf"), {"alpha one", "beta two"}));
    QDialog sheet;
    auto* column = new QVBoxLayout(&sheet);
    auto* reader = new SoftwareLibraryManualView(model, viewTest::context(), false);
    column->addWidget(reader);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, &sheet, &QDialog::accept);
    column->addWidget(done);
    viewTest::present(&sheet, QSize(760, 620));
    openFile(folder.filePath("two.pdf"), manualAsset("two", "Two Pages"));
    ASSERT_TRUE(spinUntil([this] { return model.readingReady(); }));
    viewTest::settle();

    auto* page = viewTest::find<QLineEdit>(reader, manualIds::pageField);
    page->setFocus();
    page->selectAll();
    QTest::keyClicks(page, "2");
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(model.page(), 2);

    auto* search = viewTest::find<QLineEdit>(reader, manualIds::search);
    search->setFocus();
    QTest::keyClicks(search, "alpha");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_TRUE(spinUntil([this] { return model.selection().has_value() && !model.searching(); }));
    EXPECT_EQ(model.selection()->page, 0);
    QTest::keyClick(search, Qt::Key_Enter);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), 0);

    // A first Escape ends the find and goes back to the pages; the next one closes the sheet.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(model.searchText(), QString());
    ASSERT_NE(sheet.focusWidget(), nullptr);
    EXPECT_NE(sheet.focusWidget(), search);
    QTest::keyClick(sheet.focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ReaderTest, APdfWithFindActive) {
    makeView(true);
    openFile(fixtures + "/docs/gputils_manual.pdf", manualAsset("gputils", "gputils Manual"));
    ASSERT_TRUE(spinUntil([this] { return model.readingReady(); }));
    auto* search = child<QLineEdit>(manualIds::search);
    QTest::keyClicks(search, "relocatable");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return model.selection().has_value() && !model.searching(); }));
    ASSERT_TRUE(spinUntil([this] { return view->thumbnails()->drawnCount() >= 3; }));
    ASSERT_TRUE(spinUntil([this] { return drawsWhatItShows(*view->pdfView()); }));
    viewTest::settle();
    viewTest::screenshot(view.get(), "manual-reader-pdf-find");
    qApp->setPalette(darkPalette());
    viewTest::settle();
    viewTest::screenshot(view.get(), "manual-reader-pdf-find-dark");
    // At the largest text size the page is drawn again for the view's new width.
    setApplicationTextScale(1.8);
    ASSERT_TRUE(spinUntil([this] { return drawsWhatItShows(*view->pdfView()); }));
    viewTest::settle();
    viewTest::screenshot(view.get(), "manual-reader-pdf-find-dark-text-1.8");
    qApp->setPalette(lightPalette());
    viewTest::settle();
    // Standing alone, the reader has no window root to give its texts a role (the library's sheet
    // does): only that nothing is cut and symbols keep up with their texts is checked here.
    viewTest::expectTextsAtScale(view.get(), 1.8, "at 1.8", false);
    viewTest::screenshot(view.get(), "manual-reader-pdf-find-text-1.8");
    setApplicationTextScale(1.0);
}

TEST_F(ReaderTest, HidingTheReaderStopsALoadWithoutAnError) {
    makeView();
    companion->holding = true;
    companion->answer = [](const CompanionLibraryRequest&) { return CompanionLibraryResponse(); };
    model.open(manualAsset("held", "Held"), folder.filePath("Manuals"), companion);
    viewTest::settle();
    EXPECT_EQ(view->findChild<QStackedWidget*>()->currentWidget()->objectName(), manualIds::loading);
    EXPECT_FALSE(child(manualIds::navigation)->isVisible());
    EXPECT_FALSE(child(manualIds::fit)->isVisible());
    view->hide();
    EXPECT_FALSE(model.loading());
    companion->release();
    viewTest::settle();
    EXPECT_FALSE(model.error());
    view->show();
    viewTest::settle();
    EXPECT_EQ(child<QLabel>(manualIds::emptyMessage)->text(), "Choose a manual from the Software Library.");
    EXPECT_TRUE(child(manualIds::retry)->isVisible());
}

// The page view asks the document's reader program for the pages on screen only, keeps their
// pictures while they stay there and lets the others go; going far asks for the pages shown there,
// and nothing in between; zoomed, the page on screen is drawn again for its new size.
TEST_F(ReaderTest, ThePageViewAsksTheReaderOnlyForThePagesOnScreen) {
    QStringList pages;
    for (int page = 1; page <= 40; ++page) {
        pages << QStringLiteral("page %1").arg(page);
    }
    ASSERT_TRUE(manual_pdf::writePdf(folder.filePath("forty.pdf"), pages));
    SoftwareManualPDFView pdf;
    viewTest::present(&pdf, QSize(640, 480));
    const auto reader = std::make_shared<PdfReaderProcess>(folder.filePath("forty.pdf"));
    pdf.showDocument(reader, std::vector<QSizeF>(40, QSizeF(612, 792)));
    ASSERT_TRUE(spinUntil([&] { return drawsWhatItShows(pdf); }));
    const std::vector<int> first = pdf.visiblePages();
    EXPECT_EQ(first, std::vector<int>{0});
    EXPECT_EQ(reader->pagesAsked(), first);
    EXPECT_GT(printedPixels(pdf), 0);

    pdf.goToPage(29);
    ASSERT_TRUE(spinUntil([&] { return drawsWhatItShows(pdf) && pdf.visiblePages().front() == 29; }));
    const std::vector<int> later = pdf.visiblePages();
    std::vector<int> shown = first;
    shown.insert(shown.end(), later.begin(), later.end());
    EXPECT_EQ(reader->pagesAsked(), shown);
    EXPECT_EQ(pdf.keptPages(), later); // the first page's picture went with it
    EXPECT_EQ(reader->starts(), 1);

    pdf.zoomIn();
    ASSERT_TRUE(
        spinUntil([&] { return reader->pagesAsked().size() > shown.size() && drawsWhatItShows(pdf); }));
    const std::vector<int> asked = reader->pagesAsked();
    for (auto page = asked.begin() + static_cast<std::ptrdiff_t>(shown.size()); page != asked.end(); ++page) {
        EXPECT_GE(*page, 29); // the page the zoom kept in view, and the next below it
        EXPECT_LE(*page, 30);
    }
    viewTest::settle();
    viewTest::screenshot(&pdf, "manual-reader-pdf-zoomed");
}

// A page the reader program never draws: the window goes on answering (it scrolls and paints, the
// page shows that it is coming) and the quit's drain of the pools ends at once, stopping the reader.
// A reader that does not answer within its deadline makes the pages say so.
TEST_F(ReaderTest, AHangingPageDoesNotHoldTheWindowOrTheQuit) {
    const QString loop = writeHangingPdf(folder);
    const std::vector<QSizeF> letterPages(6, QSizeF(612, 792));
    SoftwareManualPDFView pdf;
    viewTest::present(&pdf, QSize(640, 480));

    auto hanging = std::make_shared<PdfReaderProcess>(loop, 600s);
    pdf.showDocument(hanging, letterPages);
    const QStringList drawing{
        QStringLiteral("child program: the PDF reader program drawing pages of loop.pdf")};
    ASSERT_TRUE(spinUntil([&] { return platform::WorkPool::processes().running() == drawing; }));
    EXPECT_EQ(hanging->pagesAsked(), pdf.visiblePages());
    QTest::keyClick(&pdf, Qt::Key_PageDown);
    QTest::keyClick(&pdf, Qt::Key_PageDown);
    EXPECT_GT(pdf.verticalScrollBar()->value(), 0);
    EXPECT_GT(pdf.currentPageIndex(), 0);
    viewTest::settle();
    EXPECT_TRUE(pdf.keptPages().empty());
    EXPECT_FALSE(pdf.readerFailed());
    EXPECT_EQ(printedPixels(pdf), 0); // blank sheets that say the page is coming
    viewTest::screenshot(&pdf, "manual-reader-page-coming");

    EXPECT_TRUE(platform::drainWorkPools(std::chrono::steady_clock::now() + 5s).isEmpty());
    viewTest::settle();
    EXPECT_FALSE(pdf.readerFailed()); // stopped for the quit: nothing to tell, nothing asked again
    EXPECT_TRUE(platform::WorkPool::processes().running().isEmpty());
    EXPECT_EQ(hanging->starts(), 1);

    pdf.showDocument(std::make_shared<PdfReaderProcess>(loop, 300ms), letterPages);
    ASSERT_TRUE(spinUntil([&] { return pdf.readerFailed(); }));
    viewTest::settle();
    viewTest::screenshot(&pdf, "manual-reader-page-failed");
    qApp->setPalette(darkPalette());
    viewTest::settle();
    viewTest::screenshot(&pdf, "manual-reader-page-failed-dark");
}

// A reader program that failed (here: the file no longer opened when the pages were asked for) leaves
// every page saying so, with "Try Again" on the page at the reading position; pressing it starts a
// new reader program, which draws the pages.
TEST_F(ReaderTest, APageTheReaderFailedToDrawOffersTryAgain) {
    const QString path = folder.filePath("three.pdf");
    ASSERT_TRUE(manual_pdf::writePdf(path, {"alpha one", "beta two", "Alpha three"}));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray good = original.readAll();
    openFile(path, manualAsset("three", "Three Pages"));
    ASSERT_TRUE(manual_pdf::writeFile(path, "no longer a PDF"));
    makeView();
    auto* pdf = child<SoftwareManualPDFView>(manualIds::pdf);
    ASSERT_TRUE(spinUntil([&] { return pdf->readerFailed(); }));
    viewTest::settle();
    auto* tryAgain = child<QPushButton>(manualIds::pdfTryAgain);
    ASSERT_TRUE(tryAgain->isVisible());
    EXPECT_EQ(tryAgain->text(), QStringLiteral("Try Again"));
    EXPECT_TRUE(pdf->viewport()->rect().contains(tryAgain->geometry()));
    EXPECT_TRUE(pdf->keptPages().empty());
    viewTest::screenshot(view.get(), "manual-reader-try-again");
    // On the page, which is paper in either appearance, it keeps the light look after a live switch;
    // at a larger text size its text grows with the page's and it grows to fit it.
    qApp->setPalette(darkPalette());
    viewTest::settle();
    EXPECT_EQ(tryAgain->palette().color(QPalette::ButtonText), lightPalette().color(QPalette::ButtonText));
    viewTest::screenshot(view.get(), "manual-reader-try-again-dark");
    setApplicationTextScale(1.8);
    viewTest::settle();
    EXPECT_EQ(tryAgain->font().pixelSize(), pdf->font().pixelSize());
    EXPECT_GE(tryAgain->size().width(), tryAgain->sizeHint().width());
    EXPECT_GE(tryAgain->size().height(), tryAgain->sizeHint().height());
    EXPECT_TRUE(pdf->viewport()->rect().contains(tryAgain->geometry()));
    viewTest::screenshot(view.get(), "manual-reader-try-again-dark-text-1.8");
    qApp->setPalette(lightPalette());
    viewTest::settle();
    viewTest::screenshot(view.get(), "manual-reader-try-again-light-text-1.8");
    setApplicationTextScale(1.0);
    viewTest::settle();

    const PdfReaderProcess* failed = model.reader().get();
    ASSERT_TRUE(manual_pdf::writeFile(path, good));
    QTest::mouseClick(tryAgain, Qt::LeftButton);
    EXPECT_NE(model.reader().get(), failed);
    ASSERT_TRUE(spinUntil([&] { return drawsWhatItShows(*pdf); }));
    EXPECT_FALSE(pdf->readerFailed());
    EXPECT_FALSE(tryAgain->isVisible());
    EXPECT_GT(printedPixels(*pdf), 0);
}
