#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "library/SoftwareLibraryAsset.h"

// What the manual reader shows, as plain functions of the manual model's state.

// Which content fills the reader: the first that applies.
enum class ManualContent { pdf, text, loading, empty };
ManualContent manualContent(bool hasDocument, bool hasText, bool loading);

// The header's title: the asset's name, or "Software Manual" without one.
QString manualTitle(const std::optional<library::SoftwareLibraryAsset>& asset);
// The header is disabled while a PDF is loaded and the reader is not yet set up.
bool manualHeaderEnabled(bool hasDocument, bool readingReady);
// The empty content's message: the failure, or how to pick a manual.
QString manualEmptyMessage(const std::optional<QString>& error);

// Page navigation.
bool previousPageEnabled(int page);
bool nextPageEnabled(int page, int pageCount);
QString pageCountText(int pageCount);
bool findNextEnabled(const QString& searchText);
// What a page of the PDF view says before its picture is there (page from 1): that it comes, or
// why it will not once the PDF reader program failed.
QString pagePlaceholderText(int page, bool readerFailed);
QString thumbnailsHelp(bool shown);

// The footer's right side.
struct ManualFooter {
    enum class Source { none, link, personal };
    QString credit;
    Source source = Source::none;
    QString linkTitle; // for a link
    QUrl url;          // for a link
};
ManualFooter manualFooter(const std::optional<library::SoftwareLibraryAsset>& asset,
                          const QString& archiveHost);
// "Archive source" for a link on the archive's host (any letter case), else "Project source".
QString sourceLinkTitle(const QUrl& url, const QString& archiveHost);

// The text find bar's status: empty while the text is found.
QString textFindStatus(bool found);
