#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"

// What the upper sections of the release detail say and link to: the favorite heart, the badges, the
// manual button, the edition picker, the compatibility notes, the foot links and the closing note.
// Plain functions of catalog values; the widgets only apply them.
namespace releaseDetail {

// The favorite button: its symbol, help text (naming the title) and accessible name.
QString favoriteSymbol(bool favorite);
QString favoriteHelp(const QString& titleName, bool favorite);
QString favoriteAccessibleName(bool favorite);

// The symbol of a media type ("sdc" -> "sdcard"; anything unknown -> "externaldrive").
QString mediaIcon(const std::string& mediaType);

// "By <author>" under the creator badge, when the metadata names an author.
std::optional<QString> creatorByline(const library::SoftwareLibraryRelease& release);

// "Read Instructions" for a plain-text manual, "Read Manual" otherwise.
QString manualButtonLabel(const library::SoftwareLibraryAsset& asset);

// One choice of the edition picker.
struct EditionChoice {
    std::string releaseID;
    QString label;
    QString identifier;
    friend bool operator==(const EditionChoice&, const EditionChoice&) = default;
};
// A title with two or more releases (all of them, not only those the query matched) offers a picker.
bool showsEditionPicker(const library::SoftwareLibraryTitle& title);
std::vector<EditionChoice> editionChoices(const library::SoftwareLibraryTitle& title);

// The compatibility notes then the configuration requirements, an empty line between each; none when
// there are none.
std::optional<QString> compatibilityText(const library::SoftwareLibrarySetup& setup);

// The folder that holds an archive release's source file, ending in "/".
QUrl archiveFolderURL(const QUrl& sourceURL);
// A direct submission's "Visit Project": its "project_url" when that is a valid address, else its
// source page.
QUrl submissionProjectURL(const library::SoftwareLibraryRelease& release);
// A published diagnostic's "Release notes and source": its "project_url" when that is a valid address.
std::optional<QUrl> releaseNotesURL(const library::SoftwareLibraryRelease& release);

// The help text of a video badge.
QString videoBadgeHelp(const QString& badge);

namespace text {
QString personalBadge();
QString creatorBadge();
QString exclusiveBadge();
QString collectionNote();
QString pickerTitle();
QString onlineManual();
QString visitProject();
QString compatibilityHeader();
QString detailsGroup();
QString archiveLink();
QString releaseNotes();
QString closingNote();
QString placeholderTitle();
QString placeholderDetail();
} // namespace text

} // namespace releaseDetail
