/*
 * Drives the manual model from request to screen with a scripted companion, temporary files and
 * two fake surfaces that record what the model tells them. A test sets the companion's answer,
 * opens an asset, waits for the model to settle, then compares the model's state with what the
 * surfaces received. PDF readiness takes a further step: restoreReadingPosition must be called
 * before the fake surface is laid out. Page numbers count from 1 in the model and from 0 on the
 * surface and in search matches.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <functional>
#include <unistd.h>

#include "ManualPdfFixture.h"
#include "RunToEnd.h"
#include "ScriptedCompanion.h"
#include "library/ManualPdfReaderProcess.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "library/SoftwareLibraryManualModel.h"

using library::ManualTextMatch;
using library::SoftwareLibraryAsset;
using library::SoftwareLibraryManualModel;

namespace {

const QString downloadSentence = QStringLiteral("The manual could not be downloaded. Please try again.");

// The id matters most here: it goes into the companion request, and opening an asset with the id
// already on screen keeps the loaded manual. Tests that need a fresh load therefore use a
// different id each time.
SoftwareLibraryAsset manualAsset(const std::string& id) {
    SoftwareLibraryAsset asset;
    asset.id = id;
    asset.name = "Manual " + id;
    asset.kind = "manual";
    asset.matchStatus = "candidate";
    asset.credit = "Scanned by a reader";
    asset.sourceURL = QUrl("https://archive.example/" + QString::fromStdString(id));
    return asset;
}

// A PDF surface that lays out when the test says so and reports the page the test sets.
class FakePdfSurface : public library::ManualPdfSurface {
  public:
    std::shared_ptr<library::PdfReaderProcess> shown;
    std::function<void()> pending;
    // Nothing in this fake calls the observer by itself, not even goToPage. A test that imitates
    // scrolling sets current and then calls it.
    std::function<void()> observer;
    bool autoScales = false;
    int current = 0;
    std::vector<int> pagesShown;
    std::optional<ManualTextMatch> match;

    std::vector<QSizeF> points;
    void showDocument(std::shared_ptr<library::PdfReaderProcess> reader,
                      const std::vector<QSizeF>& pagePoints) override {
        // The surface shares ownership of the reader, so a reader stays alive here until another
        // one, or null, is shown.
        shown = std::move(reader);
        points = pagePoints;
    }
    library::PdfReaderProcess* shownReader() const override { return shown.get(); }
    void whenLaidOut(std::function<void()> callback) override { pending = std::move(callback); }
    void setAutoScales(bool on) override { autoScales = on; }
    // Keeps the whole history as well as the latest index, so a test can check which index the
    // model really asked for after clamping.
    void goToPage(int index) override {
        pagesShown.push_back(index);
        current = index;
    }
    void showMatch(const std::optional<ManualTextMatch>& shownMatch) override { match = shownMatch; }
    // With no document shown there is no current page, which is reported as -1 whatever current
    // holds.
    int currentPageIndex() const override { return shown ? current : -1; }
    void observePosition(std::function<void()> changed) override { observer = std::move(changed); }

    void layOut() {
        // The callback is taken out of pending before it runs, so it can register a new one
        // without losing it, and a second layOut without a new registration does nothing.
        if (auto callback = std::exchange(pending, {})) {
            callback();
        }
    }
};

// Records the text and counts the find bar requests. The position observer is dropped, so a text
// manual never reports scrolling in these tests.
class FakeTextSurface : public library::ManualTextSurface {
  public:
    QString text;
    int findBars = 0;
    void showText(const QString& shown) override { text = shown; }
    void showFindBar() override { ++findBars; }
    bool isScrollable() const override { return true; }
    void observePosition(std::function<void()>) override {}
};

class ManualModelTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    std::shared_ptr<ScriptedCompanion> companion = std::make_shared<ScriptedCompanion>();
    SoftwareLibraryManualModel model;
    QObject owner;
    FakePdfSurface pdf;
    FakeTextSurface textSurface;

    void SetUp() override { model.attach(&owner, &pdf, &textSurface); }

    QString path(const QString& name) const { return folder.filePath(name); }

    // The companion answers every manual request with this file URL.
    void answerWith(const QUrl& url) {
        // The URL is captured by value because the companion calls this after answerWith has
        // returned.
        companion->answer = [url](const CompanionLibraryRequest&) {
            CompanionLibraryResponse response;
            response.assetFileURL = url;
            return response;
        };
    }

    // The model's own folder lies inside the temporary one, so whatever it writes there goes away
    // with the fixture.
    void open(const SoftwareLibraryAsset& asset) { model.open(asset, folder.filePath("Manuals"), companion); }
    // Waits for both loading and searching to end, so the same helper serves opens and finds. It
    // returns false if the wait gave up, which is why callers check it.
    bool settle() {
        return spinUntil([this] { return !model.loading() && !model.searching(); });
    }

    // A 3-page PDF with "alpha" on pages 1 and 3, loaded.
    void openThreePages() {
        // The differing capitals, "alpha" and "Alpha", let the search tests show that case is
        // ignored. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(manual_pdf::writePdf(path("three.pdf"), {"alpha one", "beta two", "Alpha three"}));
        answerWith(QUrl::fromLocalFile(path("three.pdf")));
        open(manualAsset("three"));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(model.hasPdf()) << model.error().value_or("").toStdString();
    }

    // Runs one search and gives the selected page counted from 1, or nothing if there is no
    // selection. A search without a match leaves the earlier selection, so the page alone does not
    // prove that something was found; searchMessage tells the two apart.
    std::optional<int> findNext() {
        model.findNext();
        EXPECT_TRUE(settle());
        return model.selection() ? std::optional<int>(model.selection()->page + 1) : std::nullopt;
    }
};

} // namespace

TEST_F(ManualModelTest, LoadsATextManualFromTheCompanionsLocalFile) {
    ASSERT_TRUE(manual_pdf::writeFile(path("read me.TXT"), "LOAD \"GAME\"\r\nRUN\r\n"));
    // Both spellings of a local address must load: one without a host and one naming localhost.
    // The file name has a space and a capital extension, so the path is fully encoded (the space
    // as %20) before it is joined to the host.
    for (const QString& address :
         {QUrl::fromLocalFile(path("read me.TXT")).toString(),
          "file://localhost" + QUrl::fromLocalFile(path("read me.TXT")).path(QUrl::FullyEncoded)}) {
        answerWith(QUrl(address));
        // The address doubles as the id, which makes the second open a new manual instead of a
        // return to the one on screen.
        open(manualAsset(address.toStdString()));
        ASSERT_TRUE(settle());
        EXPECT_EQ(model.text(), QStringLiteral("LOAD \"GAME\"\nRUN\n")) << address.toStdString();
        EXPECT_EQ(textSurface.text, model.text().value_or(""));
        EXPECT_FALSE(model.error());
    }
    // One request for each address, with the asset's id passed on unchanged and no release id.
    ASSERT_EQ(companion->requests.size(), 2u);
    EXPECT_EQ(companion->requests[0].operation, CompanionLibraryRequest::Operation::manual);
    EXPECT_EQ(companion->requests[0].assetID,
              QUrl::fromLocalFile(path("read me.TXT")).toString().toStdString());
    EXPECT_FALSE(companion->requests[0].releaseID);
}

TEST_F(ManualModelTest, RefusesCompanionFilesThatAreNotPlainLocalFilesOfAcceptableSize) {
    ASSERT_TRUE(manual_pdf::writeFile(path("manual.txt"), "fine"));
    ASSERT_TRUE(manual_pdf::writeFile(path("empty.txt"), ""));
    // The link points to a file that would be accepted by itself, so only its being a link can
    // cause the refusal.
    ASSERT_EQ(::symlink(QFile::encodeName(path("manual.txt")).constData(),
                        QFile::encodeName(path("link.txt")).constData()),
              0);
    {
        QFile large(path("large.txt"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        ASSERT_TRUE(large.resize(SoftwareLibraryManualModel::largestCompanionFile + 1)); // sparse
    }
    const QString local = QUrl::fromLocalFile(path("manual.txt")).path(QUrl::FullyEncoded);
    // The first four addresses use the path of the good manual.txt, so only the foreign host, the
    // query, the fragment or the https scheme can be the reason. The last three are well-formed
    // addresses of a link, an empty file and a file one byte over the limit.
    const QString refused[] = {
        "file://example.com" + local,
        "file://" + local + "?page=2",
        "file://" + local + "#top",
        "https://localhost" + local,
        QUrl::fromLocalFile(path("link.txt")).toString(),
        QUrl::fromLocalFile(path("empty.txt")).toString(),
        QUrl::fromLocalFile(path("large.txt")).toString(),
    };
    for (const QString& address : refused) {
        answerWith(QUrl(address));
        open(manualAsset(address.toStdString()));
        ASSERT_TRUE(settle());
        EXPECT_EQ(model.error(), downloadSentence) << address.toStdString();
        EXPECT_FALSE(model.text());
    }
    // An answer with neither a file address nor a message also ends in the general download
    // sentence.
    companion->answer = [](const CompanionLibraryRequest&) { return CompanionLibraryResponse(); };
    open(manualAsset("no address"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.error(), downloadSentence);
}

TEST_F(ManualModelTest, ShowsTheCompanionsOwnMessageAsItIs) {
    companion->answer = [](const CompanionLibraryRequest&) {
        CompanionLibraryResponse response;
        // The text differs from the general sentence, so the check fails if the model replaces the
        // companion's message with its own.
        response.errorMessage = "That manual isn\u2019t on this Mac yet.";
        return response;
    };
    open(manualAsset("missing"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.error(), QStringLiteral("That manual isn\u2019t on this Mac yet."));
    EXPECT_FALSE(model.loading());
}

// A real manual is shown with its pages' sizes, measured when it was opened (the view lays the pages
// out from them without asking the PDF library on the main thread); a view attached later is given
// them too, and a closed manual takes them away.
TEST_F(ManualModelTest, ShowsARealManualWithItsPageSizes) {
    struct Case {
        const char* file;
        int pages;
        QSizeF points;
    };
    const Case cases[] = {
        {"gputils_manual.pdf", 52, QSizeF(612, 792)}, // US Letter
        {"camlidl_manual.pdf", 26, QSizeF(595, 842)}, // A4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        answerWith(QUrl::fromLocalFile(QStringLiteral(TESSARINE_FIXTURES "/docs/") + c.file));
        open(manualAsset(c.file));
        ASSERT_TRUE(settle());
        ASSERT_TRUE(model.hasPdf()) << model.error().value_or("").toStdString();
        ASSERT_NE(pdf.shown, nullptr);
        EXPECT_EQ(pdf.shown, model.reader());
        EXPECT_EQ(pdf.shown->path(), model.documentPath());
        ASSERT_EQ(pdf.points.size(), static_cast<std::size_t>(c.pages));
        for (const QSizeF& page : pdf.points) {
            // One point of tolerance allows for fractional page sizes: A4 is about 595.28 by
            // 841.89 points, against the rounded 595 by 842 above.
            EXPECT_NEAR(page.width(), c.points.width(), 1.0);
            EXPECT_NEAR(page.height(), c.points.height(), 1.0);
        }
        EXPECT_EQ(model.pagePoints(), pdf.points);
    }
    FakePdfSurface later;
    // From here the model talks to the later surface, which must receive the open document at
    // once, without another load.
    model.attach(&owner, &later, &textSurface);
    EXPECT_EQ(later.points, model.pagePoints());
    EXPECT_EQ(later.shown, model.reader());
    // This copy keeps the reader object alive after the model lets go of it, so the draw further
    // down meets a stopped reader and not a destroyed one.
    const std::shared_ptr<library::PdfReaderProcess> reader = model.reader();
    EXPECT_EQ(reader->draw({0}, QSize(40, 40)).size(), 1U);
    ASSERT_TRUE(manual_pdf::writeFile(path("note.txt"), "text"));
    answerWith(QUrl::fromLocalFile(path("note.txt")));
    open(manualAsset("note"));
    // Checked before settle on purpose: open itself must clear the old manual from the surface,
    // not the arrival of the new one.
    EXPECT_EQ(later.shown, nullptr);
    EXPECT_TRUE(later.points.empty());
    EXPECT_TRUE(model.pagePoints().empty());
    // The closed manual's reader program was stopped with it: it draws nothing more.
    EXPECT_EQ(model.reader(), nullptr);
    EXPECT_THROW(reader->draw({0}, QSize(40, 40)), common::OperationCancelled);
    ASSERT_TRUE(settle());
}

TEST_F(ManualModelTest, ClampsPagesAtBothEnds) {
    openThreePages();
    EXPECT_EQ(model.pageCount(), 3);
    // Pairs of the page asked for and the page shown. Asking for 99 of 3 gives page 3 and index 2
    // on the surface; 0 and -4 both give page 1 and index 0.
    const std::pair<int, int> cases[] = {{0, 1}, {-4, 1}, {2, 2}, {3, 3}, {99, 3}};
    for (const auto& [asked, shown] : cases) {
        model.goToPage(asked);
        EXPECT_EQ(model.page(), shown) << asked;
        EXPECT_EQ(pdf.pagesShown.back(), shown - 1) << asked;
    }
    model.setPage(40); // typed into the page field, then Return
    // Without an argument, goToPage uses the number stored by setPage and clamps it in the same
    // way, so 40 becomes 3.
    model.goToPage();
    EXPECT_EQ(model.page(), 3);
}

TEST_F(ManualModelTest, FindsInAnyCaseAndWrapsAround) {
    openThreePages();
    model.setSearchText("ALPHA");
    EXPECT_EQ(findNext(), 1);
    EXPECT_EQ(findNext(), 3);
    // The word is on pages 1 and 3 only, so the third search passes the end and starts again at
    // page 1. Wrapping is not reported: the message stays empty.
    EXPECT_EQ(findNext(), 1);
    EXPECT_EQ(model.searchMessage(), "");
    ASSERT_TRUE(pdf.match.has_value());
    EXPECT_FALSE(pdf.match->bounds.empty()); // where the view highlights it

    model.setSearchText("zebra");
    EXPECT_EQ(findNext(), 1); // the selection stays
    // Compared with the constant and then with the full sentence, so a change of wording in the
    // constant is noticed too.
    EXPECT_EQ(model.searchMessage(), SoftwareLibraryManualModel::noMatchMessage);
    EXPECT_EQ(model.searchMessage(),
              QStringLiteral("No matching text. Scanned pages may not contain searchable text."));
}

TEST_F(ManualModelTest, APasswordProtectedPdfIsRefused) {
    ASSERT_TRUE(manual_pdf::writeFile(path("locked.pdf"), manual_pdf::lockedPdf()));
    QPdfDocument probe;
    // Proves that the fixture is refused for its missing password and not because it is a damaged
    // file, which would make the model's refusal below meaningless.
    ASSERT_EQ(probe.load(path("locked.pdf")), QPdfDocument::Error::IncorrectPassword);
    answerWith(QUrl::fromLocalFile(path("locked.pdf")));
    open(manualAsset("locked"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.error(), downloadSentence);
    EXPECT_FALSE(model.hasPdf());
}

TEST_F(ManualModelTest, OpeningTheManualOnScreenKeepsItsPageSearchAndReadiness) {
    openThreePages();
    // Readiness needs this order: restoreReadingPosition first, then layOut, which runs the
    // callback left with whenLaidOut. Called the other way round, layOut would find nothing
    // pending.
    model.restoreReadingPosition();
    pdf.layOut();
    ASSERT_TRUE(model.readingReady());
    EXPECT_TRUE(pdf.autoScales);
    model.goToPage(3);
    model.setSearchText("alpha");
    findNext();
    const std::shared_ptr<library::PdfReaderProcess> reader = model.reader();

    // A new asset object with the same id counts as the manual on screen. The same reader pointer
    // and the single companion request show that nothing was loaded again.
    open(manualAsset("three"));
    EXPECT_EQ(model.reader(), reader);
    EXPECT_EQ(model.page(), 3);
    EXPECT_EQ(model.searchText(), "alpha");
    EXPECT_TRUE(model.readingReady());
    EXPECT_EQ(companion->requests.size(), 1u);
}

TEST_F(ManualModelTest, AManualOpenedDuringALoadNeverShowsTheEarlierOne) {
    ASSERT_TRUE(manual_pdf::writeFile(path("first.txt"), "first manual"));
    ASSERT_TRUE(manual_pdf::writeFile(path("second.txt"), "second manual"));
    // Answers are held back until release, so both opens are made while neither has been answered.
    companion->holding = true;
    companion->answer = [this](const CompanionLibraryRequest& request) {
        CompanionLibraryResponse response;
        response.assetFileURL = QUrl::fromLocalFile(path(QString::fromStdString(*request.assetID) + ".txt"));
        return response;
    };
    // Each text is recorded as it is announced. Looking only at the final text would miss an
    // earlier manual that appeared for a moment and was then replaced.
    std::vector<QString> published;
    QObject::connect(&model, &SoftwareLibraryManualModel::changed, &owner, [&] {
        if (model.text()) {
            published.push_back(*model.text());
        }
    });
    open(manualAsset("first"));
    open(manualAsset("second"));
    ASSERT_EQ(companion->heldCount(), 2u);
    companion->release(); // the first answer arrives first
    ASSERT_TRUE(settle());
    ASSERT_TRUE(spinUntil([&] { return model.text().has_value(); }));
    EXPECT_EQ(model.asset()->id, "second");
    // The exact comparison fails if "first manual" was ever announced, even when the second one is
    // shown in the end.
    EXPECT_EQ(published, std::vector<QString>{"second manual"});
}

TEST_F(ManualModelTest, CancellingDuringTheLoadStopsWithoutAnErrorAndRetryLoadsAgain) {
    ASSERT_TRUE(manual_pdf::writeFile(path("manual.txt"), "text"));
    answerWith(QUrl::fromLocalFile(path("manual.txt")));
    companion->holding = true;
    open(manualAsset("manual"));
    EXPECT_TRUE(model.loading());
    model.cancel();
    // The answer is let go only after the cancel, so it arrives for a load nobody waits for. It
    // must bring neither text nor an error.
    companion->release();
    // Gives the late answer a chance to be handled before the checks, since settle looks only at
    // the model's flags.
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model.loading());
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.text());

    // The retry must be answered without a release. It is given no asset, so the model has to
    // remember the cancelled one.
    companion->holding = false;
    model.retry();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.text(), QStringLiteral("text"));
}

TEST_F(ManualModelTest, AfterCancelALoadedPdfIsSetUpAgainAtPageOne) {
    openThreePages();
    model.restoreReadingPosition();
    pdf.layOut();
    model.goToPage(2);
    // Cancelling after the load has finished keeps the document but takes back readiness, so the
    // position has to be restored and laid out again. The page then returns to 1 and not to the 2
    // chosen before.
    model.cancel();
    EXPECT_FALSE(model.readingReady());
    EXPECT_TRUE(model.hasPdf());

    model.restoreReadingPosition();
    pdf.layOut();
    EXPECT_TRUE(model.readingReady());
    EXPECT_EQ(model.page(), 1);

    pdf.current = 2; // the reader scrolled to the last page
    // Scrolling is imitated by setting the index and then calling the model's observer. Index 2
    // must become page 3, and the test waits because the model may take up the change later.
    pdf.observer();
    ASSERT_TRUE(spinUntil([this] { return model.page() == 3; }));
}

TEST_F(ManualModelTest, TheTextManualsFindOpensTheFindBar) {
    ASSERT_TRUE(manual_pdf::writeFile(path("manual.txt"), "text"));
    answerWith(QUrl::fromLocalFile(path("manual.txt")));
    open(manualAsset("manual"));
    ASSERT_TRUE(settle());
    // The text surface does its own searching, so the model only has to ask for the find bar, once
    // for each call.
    model.findInText();
    EXPECT_EQ(textSurface.findBars, 1);
}

// A reader program that failed (here: the file no longer opened when it was asked for pages) stays
// failed, but opening the manual again, or trying again, starts a new one for the same document: its
// page, find text and readiness stay, and the companion is not asked again.
TEST_F(ManualModelTest, AManualWhoseReaderFailedIsTriedAgainWithANewReader) {
    openThreePages();
    model.restoreReadingPosition();
    pdf.layOut();
    model.goToPage(2);
    model.setSearchText("alpha");
    // The good bytes are kept in memory because each round below overwrites the file and must then
    // put back exactly the same document.
    const QByteArray good = [this] {
        QFile file(path("three.pdf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(good.isEmpty());
    // Both ways of trying again run in turn on one model, so the second round breaks the reader
    // that the first round created.
    const std::function<void()> tries[] = {
        [this] { open(manualAsset("three")); },
        [this] { model.retryReader(); },
    };
    for (const auto& tryAgain : tries) {
        // Holding the failed reader also keeps its address in use, so the comparison with the
        // fresh one cannot be confused by a reused address.
        const std::shared_ptr<library::PdfReaderProcess> failing = model.reader();
        ASSERT_TRUE(manual_pdf::writeFile(path("three.pdf"), "no longer a PDF"));
        EXPECT_THROW(failing->draw({0}, QSize(40, 40)), library::SoftwareLibraryManualFailure);
        ASSERT_TRUE(failing->failed());
        // The file is put back before the new attempt because the fresh reader opens it later,
        // when pages are first asked for.
        ASSERT_TRUE(manual_pdf::writeFile(path("three.pdf"), good));

        tryAgain();
        const std::shared_ptr<library::PdfReaderProcess> fresh = model.reader();
        ASSERT_NE(fresh, failing);
        EXPECT_EQ(pdf.shown, fresh);
        EXPECT_EQ(pdf.points.size(), 3U);
        EXPECT_FALSE(fresh->failed());
        EXPECT_EQ(fresh->starts(), 0); // it starts when the view first asks for pages
        EXPECT_EQ(model.page(), 2);
        EXPECT_EQ(model.searchText(), "alpha");
        EXPECT_TRUE(model.readingReady());
        EXPECT_EQ(companion->requests.size(), 1u);
        // A reader that did not fail is kept.
        model.retryReader();
        // The same pointer shows that retryReader replaces a reader only after a failure, so
        // calling it on a working one loses nothing.
        EXPECT_EQ(model.reader(), fresh);
    }
    // The last fresh reader has not been started until now. Drawing one page proves that it works
    // and was not merely created.
    EXPECT_EQ(model.reader()->draw({0}, QSize(40, 40)).size(), 1U);
}
