/*
 * Maps the manual model's state to the reader's texts, enabled states and choice of content. The
 * functions keep no state, so the caller asks again whenever an input changes. Page numbers count
 * from 1 here, unlike the indexes of manualPdfGeometry, and those shown to the user are written in
 * the default locale.
 */
#include "ui/Library/Manual/ManualReaderPresenter.h"

#include <QLocale>

// A document or text already present wins over loading, so a load in progress does not replace
// readable content with the loading view.
ManualContent manualContent(bool hasDocument, bool hasText, bool loading) {
    if (hasDocument) {
        return ManualContent::pdf;
    }
    if (hasText) {
        return ManualContent::text;
    }
    return loading ? ManualContent::loading : ManualContent::empty;
}

QString manualTitle(const std::optional<library::SoftwareLibraryAsset>& asset) {
    return asset ? QString::fromStdString(asset->name) : QStringLiteral("Software Manual");
}

bool manualHeaderEnabled(bool hasDocument, bool readingReady) {
    return !hasDocument || readingReady;
}

// An error that is present but empty is still used, and gives an empty message.
QString manualEmptyMessage(const std::optional<QString>& error) {
    return error.value_or(QStringLiteral("Choose a manual from the Software Library."));
}

bool previousPageEnabled(int page) {
    return page >= 2;
}

// On page 3 of 3 this is false; with a count of 0 it is false from page 0 up.
bool nextPageEnabled(int page, int pageCount) {
    return page < pageCount;
}

QString pageCountText(int pageCount) {
    return QStringLiteral("of ") + QLocale().toString(pageCount);
}

QString pagePlaceholderText(int page, bool readerFailed) {
    if (readerFailed) {
        return QStringLiteral("Page %1 could not be shown: the PDF reader stopped or did not answer in time.")
            .arg(QLocale().toString(page));
    }
    return QStringLiteral("Page %1\u2026").arg(QLocale().toString(page));
}

bool findNextEnabled(const QString& searchText) {
    return !searchText.isEmpty();
}

QString thumbnailsHelp(bool shown) {
    return shown ? QStringLiteral("Hide page thumbnails") : QStringLiteral("Show page thumbnails");
}

QString sourceLinkTitle(const QUrl& url, const QString& archiveHost) {
    const QString host = url.host().toLower();
    // The whole host must match, so a subdomain counts as a project source. The empty check keeps
    // a URL without a host from matching an empty archiveHost.
    return !host.isEmpty() && host == archiveHost.toLower() ? QStringLiteral("Archive source")
                                                            : QStringLiteral("Project source");
}

ManualFooter manualFooter(const std::optional<library::SoftwareLibraryAsset>& asset,
                          const QString& archiveHost) {
    ManualFooter footer;
    if (!asset) {
        footer.credit = QStringLiteral("Manual preserved by Color Computer Archive");
        return footer;
    }
    footer.credit = QString::fromStdString(asset->credit);
    // A personal asset returns before the link is filled in, so url and linkTitle are meaningful
    // just for Source::link.
    if (asset->matchStatus == "personal") {
        footer.source = ManualFooter::Source::personal;
        return footer;
    }
    footer.source = ManualFooter::Source::link;
    footer.url = asset->sourceURL;
    footer.linkTitle = sourceLinkTitle(asset->sourceURL, archiveHost);
    return footer;
}

QString textFindStatus(bool found) {
    return found ? QString() : QStringLiteral("Not found");
}
