/*
 * Loads one manual at a time and keeps what the reader view shows of it. open() resets the
 * published state and starts a load, which finds the file, checks and reads it on workers, and
 * comes back to publish a PDF, a text or an error. Each load and each find runs as a coroutine
 * that holds a weak pointer to the model plus a cancel token or a generation number, and it tests
 * them after waiting, before it touches the model. The attached surfaces are driven from here and
 * report their position back once restoreReadingPosition() has set tracking up. A document that
 * goes is first taken off its surface, then its reader program is closed.
 */
#include "library/SoftwareLibraryManualModel.h"

#include <QFile>
#include <QTimer>
#include <algorithm>
#include <sys/stat.h>

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionLibraryAccess.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"
#include "library/LibraryFailureText.h"
#include "library/ManualPdfReader.h"
#include "library/ManualPdfReaderProcess.h"
#include "library/ManualTextDecoding.h"
#include "library/SoftwareLibraryLocalAsset.h"
#include "library/SoftwareLibraryManualCache.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

namespace library {

namespace {

using Failure = SoftwareLibraryManualFailure;

// Looks at the last path component alone and ignores case: "/a/Guide.TXT" is text,
// "/a/guide.txt.pdf" is not. The dot must not come first, so a file named just ".txt" has no
// extension here and is treated as a PDF.
bool isTextPath(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && name.mid(dot + 1).compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

// The companion hands over a file on this computer: a plain local file URL, nothing else.
QString companionFilePath(const QUrl& url) {
    const QString host = url.host();
    // An empty host and "localhost" both mean this computer; a file URL that names another host,
    // or one with a query or fragment, is refused before its path is used.
    if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost")) || url.hasQuery() ||
        url.hasFragment()) {
        throw Failure(Failure::Kind::response);
    }
    return url.path(QUrl::FullyDecoded); // toLocalFile() would make "//localhost/..." of a named host
}

// A regular file (not a link to one) of 1 byte to 64 MiB; a failing look-up is passed on.
void checkCompanionFile(const QString& path) {
    struct stat status {};
    // lstat describes the link itself, so a symbolic link fails the regular-file test below even
    // when it points to a regular file.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        throw common::FileFailure(common::FileFailure::Kind::system, path.toStdString(), errno);
    }
    if (!S_ISREG(status.st_mode) || status.st_size < 1 ||
        status.st_size > SoftwareLibraryManualModel::largestCompanionFile) {
        throw Failure(Failure::Kind::response);
    }
}

// Reads the whole file within the text limit. A file over the limit becomes the manual's own
// failure, with its fixed sentence, while other file failures keep their own kind and reach the
// user through errorText().
QString readText(const QString& path) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = common::readRegularFile(path.toStdString(), largestManualText, common::LinkRule::refuse);
    } catch (const common::FileFailure& failure) {
        if (failure.kind() == common::FileFailure::Kind::tooLarge) {
            throw Failure(Failure::Kind::response);
        }
        throw;
    }
    // The view borrows the bytes of the local vector, which lives until the decoded string has
    // been returned.
    return SoftwareLibraryManualModel::decodeText(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// A PDF read on a worker: the text and the size of its pages.
struct OpenedPdf {
    // Shared and constant, so a find on a worker can go on reading the pages after the model has
    // dropped them.
    std::shared_ptr<const std::vector<QString>> pages;
    std::shared_ptr<const std::vector<QSizeF>> pagePoints;
};

// pagePoints() returns a reference, so it needs an empty list that outlives the call when no
// document is open.
const std::vector<QSizeF> noPagePoints;

// Reads the PDF on a worker, by the PDF reader program, which is stopped when it takes too long: it
// must open, not be locked by a password and have pages. The pages' text is kept for finding, their
// sizes for the view's layout.
OpenedPdf openPdf(const QString& path, const common::CancellationToken& cancel) {
    PdfManualPages read = readPdfPagesApart(path, pdfReaderDeadline, cancel);
    return {std::make_shared<const std::vector<QString>>(std::move(read.texts)),
            std::make_shared<const std::vector<QSizeF>>(std::move(read.points))};
}

// A manual's own failure says what went wrong with it; any other failure, its own sentence.
QString errorText(const std::exception_ptr& failure) {
    return ::userMessage(failure);
}

} // namespace

// Nothing is loaded here, and the cache may stay null until open() needs it.
SoftwareLibraryManualModel::SoftwareLibraryManualModel(std::shared_ptr<SoftwareLibraryManualCache> cache,
                                                       LibraryHosts hosts, QObject* parent)
    : QObject(parent), cache_(std::move(cache)), hosts_(std::move(hosts)) {}

// Cancels a running load, then stops the callbacks and takes the document off the view before the
// reader is closed, so the surface is told to drop the reader first.
SoftwareLibraryManualModel::~SoftwareLibraryManualModel() {
    if (loadCancel_) {
        loadCancel_->cancel();
    }
    stopPositionTracking();
    if (auto* surface = pdfSurface()) {
        surface->showDocument(nullptr, {});
    }
    closeReader();
}

int SoftwareLibraryManualModel::pageCount() const {
    return pagePoints_ ? static_cast<int>(pagePoints_->size()) : 0;
}

const std::vector<QSizeF>& SoftwareLibraryManualModel::pagePoints() const {
    return pagePoints_ ? *pagePoints_ : noPagePoints;
}

// The decoder reports refused bytes as an empty optional; this turns that into a failure, so a
// caller gets either a text or an exception.
QString SoftwareLibraryManualModel::decodeText(QByteArrayView bytes) {
    std::optional<QString> text = decodeManualText(bytes);
    if (!text) {
        throw Failure(Failure::Kind::response);
    }
    return *std::move(text);
}

// The surface pointers are plain ones owned by the view. The guarded owner pointer turns null when
// the view is destroyed, and from then on both accessors return null, so ask them rather than the
// fields, which may dangle.
ManualPdfSurface* SoftwareLibraryManualModel::pdfSurface() const {
    return surfaceOwner_ ? pdfSurface_ : nullptr;
}
ManualTextSurface* SoftwareLibraryManualModel::textSurface() const {
    return surfaceOwner_ ? textSurface_ : nullptr;
}

// Tracking is stopped first, while the accessors still lead to the old surfaces; after the
// assignments those could no longer be told to drop their callbacks. The new surfaces then get the
// current state, with an empty text when no text manual is loaded.
void SoftwareLibraryManualModel::attach(QObject* owner, ManualPdfSurface* pdf, ManualTextSurface* text) {
    stopPositionTracking();
    surfaceOwner_ = owner;
    pdfSurface_ = pdf;
    textSurface_ = text;
    if (pdf) {
        pdf->showDocument(reader_, pagePoints());
        pdf->showMatch(selection_);
    }
    if (text) {
        text->showText(text_.value_or(QString()));
    }
}

void SoftwareLibraryManualModel::open(const SoftwareLibraryAsset& asset, const QString& directory,
                                      std::shared_ptr<CompanionLibraryAccess> companion) {
    // The same id alone is not enough: after a failure, or while the first load still runs, reader
    // and text are both empty, so opening the same asset again starts a fresh load.
    if (asset_ && asset_->id == asset.id && (reader_ || text_)) {
        retryReader(); // a reader program that failed is started again
        return;        // already on screen: page, find text and readiness stay
    }
    // From here on the old manual is given up. Its tracking and load are stopped before the fields
    // change, so neither can report on the new asset.
    stopPositionTracking();
    if (loadCancel_) {
        loadCancel_->cancel();
    }
    asset_ = asset;
    directory_ = directory;
    companion_ = std::move(companion);
    // Covers the PDF side alone; text, page, search text and messages are reset one by one below.
    // The listeners are told once, when the whole state reads as loading.
    clearDocument();
    text_.reset();
    if (auto* surface = textSurface()) {
        surface->showText(QString());
    }
    page_ = 1;
    searchText_.clear();
    searchMessage_.clear();
    error_.reset();
    loading_ = true;
    emit changed();
    if (!companion_ && !cache_) {
        cache_ = std::make_shared<SoftwareLibraryManualCache>(nullptr, common::DurableSteps{},
                                                              hosts_.download); // made once it is needed
    }
    // Each load gets its own source. The old token stays cancelled, so a replaced load that wakes
    // up later still sees that it is over.
    loadCancel_ = std::make_unique<common::CancellationSource>();
    // The task is not awaited. It is static and takes its arguments by value, so it can outlive
    // this call and the model itself.
    runLoad(QPointer(this), loadCancel_->token(), asset, directory, companion_, cache_);
}

// Finds the file by one of three routes, then reads it as text or PDF. Failures from all routes
// meet in one handler and are reported after it, unless the load was replaced.
QCoro::Task<> SoftwareLibraryManualModel::runLoad(QPointer<SoftwareLibraryManualModel> self,
                                                  common::CancellationToken cancel,
                                                  SoftwareLibraryAsset asset, QString directory,
                                                  std::shared_ptr<CompanionLibraryAccess> companion,
                                                  std::shared_ptr<SoftwareLibraryManualCache> cache) {
    std::exception_ptr failure;
    // Asked again after waits, because the model may be gone, or a newer open() may have cancelled
    // this load, while the coroutine was suspended. The model test comes first, and self must not
    // be used once this is true.
    const auto over = [&] { return !self || cancel.isCancelled(); };
    try {
        QString path;
        if (companion) {
            CompanionLibraryRequest request(CompanionLibraryRequest::Operation::manual);
            request.assetID = asset.id;
            QCoro::Task<CompanionLibraryResponse> asking = companion->libraryRequest(std::move(request));
            const CompanionLibraryResponse response = co_await asking;
            if (over()) {
                co_return;
            }
            // The companion's own message is thrown so that it takes the same way to the user as
            // the other failures; an answer with neither message nor file counts as a refused
            // response.
            if (response.errorMessage) {
                throw CompanionLibraryFailure(*response.errorMessage);
            }
            if (!response.assetFileURL) {
                throw Failure(Failure::Kind::response);
            }
            path = companionFilePath(*response.assetFileURL);
            QCoro::Task<common::Done> checking = platform::valueOf(
                platform::offThread(platform::WorkPool::files(), [path] { checkCompanionFile(path); }));
            co_await checking;
        } else if (asset.matchStatus == "personal" && asset.manualURL && asset.manualURL->isLocalFile()) {
            const QUrl url = *asset.manualURL;
            path = url.toLocalFile();
            // Text has the smaller decoding limit, other personal files 536,870,912 bytes, which
            // is 512 MiB. The choice rests on the file name, as does the choice of reader further
            // down.
            const std::int64_t largest = isTextPath(path) ? largestManualText : largestPersonalDocument;
            QCoro::Task<common::Done> checking = platform::valueOf(
                platform::offThread(platform::WorkPool::files(), [asset, url, largest, cancel] {
                    SoftwareLibraryLocalAsset::validate(asset, url, largest, cancel);
                }));
            co_await checking;
        } else {
            // Everything else goes through the cache, including an asset marked personal whose URL
            // is missing or not local. The cache is set here, because open() makes one whenever no
            // companion is given.
            QCoro::Task<QString> copying = cache->localCopy(asset, directory, cancel);
            path = co_await copying;
        }
        if (over()) {
            co_return;
        }
        // The name alone decides: what does not end in .txt is handed to the PDF reader, which
        // fails if it cannot open it.
        if (isTextPath(path)) {
            QCoro::Task<QString> reading = platform::valueOf(
                platform::offThread(platform::WorkPool::files(), [path] { return readText(path); }));
            const QString text = co_await reading;
            if (over()) {
                co_return;
            }
            self->publishText(text);
        } else {
            QCoro::Task<OpenedPdf> opening = platform::valueOf(platform::offThread(
                platform::WorkPool::processes(), [path, cancel] { return openPdf(path, cancel); }));
            OpenedPdf opened = co_await opening;
            if (over()) {
                co_return;
            }
            self->publishDocument(std::move(opened.pages), std::move(opened.pagePoints), path);
        }
        co_return;
    } catch (...) { // the load's task entry: the failure is reported below, as the reader's error
        failure = std::current_exception();
    }
    if (over()) {
        co_return; // replaced or cancelled: this load changes nothing
    }
    if (isCancellation(failure)) {
        self->loading_ = false; // the link gave up on its own: stopped, without an error
        emit self->changed();
        co_return;
    }
    self->fail(errorText(failure));
}

// Replaces the document and starts the reader program that will draw it. The state is complete
// before the listeners are told, so they never see a PDF that still counts as loading.
void SoftwareLibraryManualModel::publishDocument(std::shared_ptr<const std::vector<QString>> pages,
                                                 std::shared_ptr<const std::vector<QSizeF>> pagePoints,
                                                 const QString& path) {
    clearDocument();
    pageTexts_ = std::move(pages);
    pagePoints_ = std::move(pagePoints);
    documentPath_ = path;
    reader_ = std::make_shared<PdfReaderProcess>(path);
    if (auto* surface = pdfSurface()) {
        // The parameter hides the method of the same name and has been moved from by now, so
        // "this->" is needed to get the stored sizes.
        surface->showDocument(reader_, this->pagePoints());
    }
    loading_ = false;
    emit changed();
}

// The PDF state needs no clearing here, since open() emptied it before the load began.
void SoftwareLibraryManualModel::publishText(const QString& text) {
    text_ = text;
    if (auto* surface = textSurface()) {
        surface->showText(text);
    }
    loading_ = false;
    emit changed();
}

// Drops document and text together, so an error is never shown beside a manual. The asset and
// folder stay, which is what retry() works from.
void SoftwareLibraryManualModel::fail(const QString& message) {
    clearDocument();
    text_.reset();
    error_ = message;
    loading_ = false;
    emit changed();
}

// Empties what belongs to a PDF, but neither the text nor the page number, and emits nothing; the
// callers see to both. The surface lets go of the document before the reader is closed, so it is
// not left showing a closed one.
void SoftwareLibraryManualModel::clearDocument() {
    ++findGeneration_; // a find still running belongs to the document that goes
    searching_ = false;
    selection_.reset();
    pageTexts_.reset();
    pagePoints_.reset();
    documentPath_.clear();
    if (auto* surface = pdfSurface()) {
        surface->showMatch(std::nullopt);
        surface->showDocument(nullptr, {});
    }
    closeReader();
}

// The reader program stops now, whatever it draws; it is reaped where its last holder lets go of
// it, here on a worker.
void SoftwareLibraryManualModel::closeReader() {
    if (reader_) {
        reader_->close();
        platform::releaseOffThread(platform::WorkPool::processes(), std::move(reader_));
        // Makes sure the pointer is null after the hand-over, since hasPdf() and the guards in
        // this class read it as "a PDF is open".
        reader_.reset();
    }
}

void SoftwareLibraryManualModel::retry() {
    if (!asset_ || !directory_) {
        return;
    }
    // A copy, because open() assigns to asset_ while it still reads its argument. For a manual
    // that is already loaded, open() merely restarts a failed reader.
    const SoftwareLibraryAsset asset = *asset_;
    open(asset, *directory_, companion_);
}

// A healthy reader is left alone. The stored path, texts and sizes are still valid, so just the
// program is replaced, and the surface gets the new reader and the highlight again.
void SoftwareLibraryManualModel::retryReader() {
    if (!reader_ || !reader_->failed()) {
        return;
    }
    closeReader();
    reader_ = std::make_shared<PdfReaderProcess>(documentPath_);
    if (auto* surface = pdfSurface()) {
        surface->showDocument(reader_, pagePoints());
        surface->showMatch(selection_);
    }
    emit changed();
}

void SoftwareLibraryManualModel::cancel() {
    if (loadCancel_) {
        loadCancel_->cancel();
    }
    // Reset here because the cancelled load publishes nothing and so would leave the model loading
    // for good.
    loading_ = false;
    stopPositionTracking();
    emit changed();
}

void SoftwareLibraryManualModel::goToPage(std::optional<int> page) {
    if (!reader_) {
        return;
    }
    // With 12 pages, 40 becomes 12 and 0 becomes 1. The inner max keeps the upper bound at 1 for
    // an empty document, as clamp needs bounds in order. The surface counts from 0, so page 12 is
    // sent as 11.
    page_ = std::clamp(page.value_or(page_), 1, std::max(pageCount(), 1));
    emit changed();
    if (auto* surface = pdfSurface()) {
        surface->goToPage(page_ - 1);
    }
}

// Stores the typed number as it is, even beyond the last page; goToPage() without an argument
// clamps it later.
void SoftwareLibraryManualModel::setPage(int page) {
    if (page_ != page) {
        page_ = page;
        emit changed();
    }
}

void SoftwareLibraryManualModel::setSearchText(const QString& text) {
    if (searchText_ != text) {
        searchText_ = text;
        emit changed();
    }
}

void SoftwareLibraryManualModel::findNext() {
    if (!reader_ || searchText_.isEmpty()) {
        return;
    }
    searching_ = true;
    emit changed();
    // Raising the generation makes a find that still runs stale. The current selection goes along
    // as the place to search on from, so repeated calls step through the matches.
    runFind(QPointer(this), ++findGeneration_, pageTexts_, searchText_, selection_, reader_);
}

QCoro::Task<> SoftwareLibraryManualModel::runFind(QPointer<SoftwareLibraryManualModel> self, int generation,
                                                  std::shared_ptr<const std::vector<QString>> pages,
                                                  QString needle, std::optional<ManualTextMatch> after,
                                                  std::shared_ptr<PdfReaderProcess> reader) {
    // The pages' text was read when the document opened; a long manual is searched on a worker, and
    // the match's place on its page is asked of the document's reader program there too. A match
    // whose place the program cannot tell is still found, without a highlight.
    QCoro::Task<common::Outcome<std::optional<ManualTextMatch>>> finding =
        platform::outcomeOf(platform::offThread(
            platform::WorkPool::processes(), [pages, needle, after, reader = std::move(reader)] {
                std::optional<ManualTextMatch> found =
                    pages ? findManualText(*pages, needle, after) : std::nullopt;
                if (found && reader) {
                    try {
                        found->bounds = reader->selectionBounds(found->page, found->start, found->length);
                    } catch (const Failure&) {
                    } catch (const common::OperationCancelled&) {
                    }
                }
                return found;
            }));
    common::Outcome<std::optional<ManualTextMatch>> outcome = co_await finding;
    // If a second find raised the generation from 3 to 4, the result of find 3 is dropped here,
    // and searching_ stays set for find 4 to clear.
    if (!self || self->findGeneration_ != generation) {
        co_return;
    }
    self->searching_ = false;
    // A find that failed is treated like one without a match: the user gets the same message.
    const std::optional<ManualTextMatch> found = outcome.ok() ? outcome.value() : std::nullopt;
    if (!found) {
        self->searchMessage_ = noMatchMessage; // the selection stays
        emit self->changed();
        co_return;
    }
    self->selection_ = found;
    self->searchMessage_.clear();
    if (auto* surface = self->pdfSurface()) {
        surface->showMatch(self->selection_);
    }
    emit self->changed();
}

void SoftwareLibraryManualModel::findInText() {
    if (auto* surface = textSurface()) {
        surface->showFindBar();
    }
}

// Does nothing once tracking runs. A PDF waits for its surface to be laid out, a text for the next
// turn of the event loop; each callback then checks that its manual is still the one shown.
void SoftwareLibraryManualModel::restoreReadingPosition() {
    if (readingReady_ || !asset_) {
        return;
    }
    QPointer<SoftwareLibraryManualModel> self(this);
    if (reader_) {
        ManualPdfSurface* surface = pdfSurface();
        if (!surface) {
            return;
        }
        // A weak reference, so the waiting callback does not keep the reader program alive. If the
        // document was closed or replaced meanwhile, the lock fails or gives another reader than
        // the current one.
        const std::weak_ptr<PdfReaderProcess> remembered = reader_;
        surface->whenLaidOut([self, remembered] {
            const std::shared_ptr<PdfReaderProcess> reader = remembered.lock();
            if (!self || !reader || self->reader_ != reader) {
                return;
            }
            ManualPdfSurface* shown = self->pdfSurface();
            // The surface may have been swapped since, or show another reader, and then the layout
            // this callback waited for is not the one on screen.
            if (!shown || shown->shownReader() != reader.get()) {
                return;
            }
            shown->setAutoScales(true);
            // The jump to page 1 comes before tracking starts, so it is not observed as a move by
            // the user.
            self->goToPage(1);
            self->trackReadingPosition();
        });
    } else if (text_) {
        const std::string id = asset_->id;
        QTimer::singleShot(0, this, [self, id] {
            if (!self || !self->asset_ || self->asset_->id != id || !self->text_) {
                return;
            }
            ManualTextSurface* surface = self->textSurface();
            // A text that fits its view without scrolling has no position to follow, so the reader
            // does not become ready for it.
            if (surface && surface->isScrollable()) {
                self->trackReadingPosition();
            }
        });
    }
}

void SoftwareLibraryManualModel::trackReadingPosition() {
    if (readingReady_) {
        return;
    }
    readingReady_ = true;
    QPointer<SoftwareLibraryManualModel> self(this);
    // Each change is handled on a later turn, after the view has finished its own work.
    const auto changedPosition = [self] {
        if (self) {
            QTimer::singleShot(0, self.data(), [self] { self->updateReadingPosition(); });
        }
    };
    // Both surfaces get the same callback, though updateReadingPosition() returns early when no
    // PDF is open, so a text's moves change no page number.
    if (auto* surface = pdfSurface()) {
        surface->observePosition(changedPosition);
    }
    if (auto* surface = textSurface()) {
        surface->observePosition(changedPosition);
    }
    emit changed();
}

// Also withdraws a layout callback that has not run yet, so a pending restore cannot start
// tracking afterwards. Listeners are told just when the readiness really changes.
void SoftwareLibraryManualModel::stopPositionTracking() {
    if (auto* surface = pdfSurface()) {
        surface->whenLaidOut({});
        surface->observePosition({});
    }
    if (auto* surface = textSurface()) {
        surface->observePosition({});
    }
    if (readingReady_) {
        readingReady_ = false;
        emit changed();
    }
}

void SoftwareLibraryManualModel::updateReadingPosition() {
    if (!readingReady_ || !reader_) {
        return;
    }
    // Index 4 from the surface becomes page 5; a missing surface gives -1 and is ignored. The page
    // is stored without calling goToPage(), so the user's scrolling is not answered by another
    // jump.
    const ManualPdfSurface* surface = pdfSurface();
    const int index = surface ? surface->currentPageIndex() : -1;
    if (index >= 0 && index < pageCount() && page_ != index + 1) {
        page_ = index + 1;
        emit changed();
    }
}

} // namespace library
