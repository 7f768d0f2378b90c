#pragma once

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "common/CancellationToken.h"
#include "library/LibraryDownloadHost.h"
#include "library/ManualPdfText.h"
#include "library/ManualReaderSurface.h"
#include "library/SoftwareLibraryAsset.h"

class CompanionLibraryAccess;

namespace library {

class PdfReaderProcess;
class SoftwareLibraryManualCache;

// One manual of a release, loaded for the manual reader: a PDF document or a decoded text, with the
// current page, the text to find and the reader's readiness. The file comes from the companion
// application (when a companion access is given), from the personal library's own files (checked in
// place), or from the manual cache. Files are checked and read off the main thread; a PDF is never
// opened in this process: the PDF reader program reads its pages' text and sizes (handed to the view,
// so that laying a long manual out costs the main thread little), and a reader program kept running
// for the open document draws its pages (its thumbnails and the page view ask it) and says where a
// find's match lies on its page. That program is stopped when the document closes or another opens;
// when it failed, opening the manual again or retryReader() starts a new one. Only the newest load
// publishes anything: a load that was cancelled or replaced ends without a trace. Finding in a PDF
// runs off the main thread over the pages' text. The reader view attaches the widgets that show the
// manual as surfaces; the model drives them (pages, matches, the find bar) and follows their reading
// position. Main thread only; `changed` follows every change of a published value.
class SoftwareLibraryManualModel : public QObject {
    Q_OBJECT

  public:
    static constexpr qint64 largestCompanionFile = 67'108'864;
    static constexpr qint64 largestPersonalDocument = 536'870'912;
    static inline const QString noMatchMessage =
        QStringLiteral("No matching text. Scanned pages may not contain searchable text.");

    // `cache` fetches catalog manuals when there is neither a companion nor a personal file; one is
    // made when one is first needed, fetching from the download host of `hosts`.
    explicit SoftwareLibraryManualModel(std::shared_ptr<SoftwareLibraryManualCache> cache = nullptr,
                                        LibraryHosts hosts = {}, QObject* parent = nullptr);
    ~SoftwareLibraryManualModel() override;

    const std::optional<SoftwareLibraryAsset>& asset() const { return asset_; }
    // The public archive's host, by which a manual's source link is named.
    const std::string& archiveHost() const { return hosts_.archive; }
    bool loading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    // A PDF manual is open.
    bool hasPdf() const { return reader_ != nullptr; }
    // The file the document was opened from (empty without one).
    const QString& documentPath() const { return documentPath_; }
    // The reader program that draws the open document's pages (null while none is open).
    const std::shared_ptr<PdfReaderProcess>& reader() const { return reader_; }
    // The size of each of its pages in points, measured when it was opened (empty without one).
    const std::vector<QSizeF>& pagePoints() const;
    int pageCount() const;
    const std::optional<QString>& text() const { return text_; }
    int page() const { return page_; }
    const QString& searchText() const { return searchText_; }
    const QString& searchMessage() const { return searchMessage_; }
    bool readingReady() const { return readingReady_; }
    // The last match found in the PDF, shown highlighted.
    const std::optional<ManualTextMatch>& selection() const { return selection_; }
    // A find runs.
    bool searching() const { return searching_; }

    // The widgets that show the manual, owned by `owner` (a view); they are used while it lives.
    // They are given the manual loaded now.
    void attach(QObject* owner, ManualPdfSurface* pdf, ManualTextSurface* text);

    // Shows the asset's manual: nothing changes when it is the manual loaded now (but a new reader
    // program starts when its reader failed); otherwise a new load starts (cancelling a running one),
    // from the companion when one is given.
    void open(const SoftwareLibraryAsset& asset, const QString& directory,
              std::shared_ptr<CompanionLibraryAccess> companion);
    // Loads the current asset again with the folder and companion of the last open.
    void retry();
    // Starts a new reader program for the open PDF when its reader failed (it stopped, overstepped a
    // limit or did not answer in time), and shows the document with it; page, find text and readiness
    // stay.
    void retryReader();
    // Stops a running load and the tracking of the reading position; a loaded manual stays.
    void cancel();
    // Shows the page (the current one when none is given), clamped to the document's pages.
    void goToPage(std::optional<int> page = std::nullopt);
    // The page field's value, shown once goToPage() is called.
    void setPage(int page);
    void setSearchText(const QString& text);
    // Selects and shows the next match of the search text, wrapping around at the end.
    void findNext();
    // Opens the find bar of a text manual.
    void findInText();
    // Sets the reader up once its view has been laid out: the page fits, page 1, position tracking.
    void restoreReadingPosition();

    // The text of a text manual's bytes; throws SoftwareLibraryManualFailure (response) when they are
    // refused.
    static QString decodeText(QByteArrayView bytes);

  signals:
    void changed();

  private:
    static QCoro::Task<> runLoad(QPointer<SoftwareLibraryManualModel> self, common::CancellationToken cancel,
                                 SoftwareLibraryAsset asset, QString directory,
                                 std::shared_ptr<CompanionLibraryAccess> companion,
                                 std::shared_ptr<SoftwareLibraryManualCache> cache);
    static QCoro::Task<> runFind(QPointer<SoftwareLibraryManualModel> self, int generation,
                                 std::shared_ptr<const std::vector<QString>> pages, QString needle,
                                 std::optional<ManualTextMatch> after,
                                 std::shared_ptr<PdfReaderProcess> reader);
    void publishDocument(std::shared_ptr<const std::vector<QString>> pages,
                         std::shared_ptr<const std::vector<QSizeF>> pagePoints, const QString& path);
    void publishText(const QString& text);
    void fail(const QString& message);
    void clearDocument();
    void closeReader();
    void trackReadingPosition();
    void stopPositionTracking();
    void updateReadingPosition();
    ManualPdfSurface* pdfSurface() const;
    ManualTextSurface* textSurface() const;

    std::shared_ptr<SoftwareLibraryManualCache> cache_;
    LibraryHosts hosts_;
    std::optional<SoftwareLibraryAsset> asset_;
    bool loading_ = false;
    std::optional<QString> error_;
    QString documentPath_;
    std::shared_ptr<PdfReaderProcess> reader_;
    std::shared_ptr<const std::vector<QString>> pageTexts_;
    std::shared_ptr<const std::vector<QSizeF>> pagePoints_;
    std::optional<QString> text_;
    int page_ = 1;
    QString searchText_;
    QString searchMessage_;
    std::optional<ManualTextMatch> selection_;
    bool searching_ = false;
    int findGeneration_ = 0;
    bool readingReady_ = false;
    std::optional<QString> directory_;
    std::shared_ptr<CompanionLibraryAccess> companion_;
    std::unique_ptr<common::CancellationSource> loadCancel_;
    QPointer<QObject> surfaceOwner_;
    ManualPdfSurface* pdfSurface_ = nullptr;
    ManualTextSurface* textSurface_ = nullptr;
};

} // namespace library
