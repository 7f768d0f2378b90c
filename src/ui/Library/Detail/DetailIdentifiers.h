/*
 * Gives each named widget one shared string constant, so that the code setting an object name and
 * the code looking it up cannot drift apart. The values are compared as text at run time, so a
 * changed value also breaks whatever spells the string out by hand.
 */
#pragma once

#include <QString>

// The object names (accessibility identifiers) of the release detail and the starting-media sheet,
// shared by the widgets and their tests.
namespace detailId {

// Being inline, each constant is one object however many sources include the header. A QString is
// set up at program start, so another file's static initialiser must not count on it being ready.
inline const QString title = QStringLiteral("library-detail-title");
inline const QString favorite = QStringLiteral("library-favorite");
inline const QString saveError = QStringLiteral("library-save-error");
inline const QString personal = QStringLiteral("library-personal");
inline const QString creator = QStringLiteral("library-creator");
inline const QString exclusive = QStringLiteral("library-exclusive");
inline const QString readManual = QStringLiteral("library-read-manual");
inline const QString mediaLabel = QStringLiteral("library-media-label");
inline const QString releasePicker = QStringLiteral("library-release-picker");
// Ends in a hyphen because it is only the start of a name; a lookup by this value alone has to
// match prefixes.
inline const QString videoBadgePrefix = QStringLiteral("library-video-badge-");
inline const QString onlineManual = QStringLiteral("library-online-manual");
inline const QString visitProject = QStringLiteral("library-visit-project");
inline const QString compatibilityNotes = QStringLiteral("library-compatibility-notes");
// Differs from the "library-detail-" names by its final "s", which is easy to miss when searching.
inline const QString details = QStringLiteral("library-details");
inline const QString archiveLink = QStringLiteral("library-archive-link");
inline const QString submissionLink = QStringLiteral("library-submission-link");
inline const QString releaseNotes = QStringLiteral("library-release-notes");
inline const QString closingNote = QStringLiteral("library-closing-note");
inline const QString placeholder = QStringLiteral("library-detail-placeholder");
inline const QString scroll = QStringLiteral("library-detail-scroll");

// Installation card.
inline const QString installationCard = QStringLiteral("library-installation-card");
inline const QString installStatus = QStringLiteral("library-install-status");
inline const QString installProgress = QStringLiteral("library-install-progress");
inline const QString installBytes = QStringLiteral("library-install-bytes");
inline const QString cancelInstall = QStringLiteral("library-cancel-install");
inline const QString play = QStringLiteral("library-play");
// This value also begins "library-install-status", "library-install-progress",
// "library-install-bytes" and "library-install-error", so a lookup has to compare the whole name.
// The card gives this name to its install button at first, then replaces it with the one its state
// supplies.
inline const QString install = QStringLiteral("library-install");
inline const QString retryInstall = QStringLiteral("library-retry-install");
inline const QString downloadSize = QStringLiteral("library-download-size");
inline const QString reveal = QStringLiteral("library-reveal-install");
inline const QString remove = QStringLiteral("library-remove-install");
inline const QString personalNote = QStringLiteral("library-personal-note");
inline const QString installError = QStringLiteral("library-install-error");

// Setup card.
inline const QString setupCard = QStringLiteral("library-setup-card");
inline const QString profile = QStringLiteral("library-profile");
inline const QString machine = QStringLiteral("library-machine");
inline const QString loadingInstructions = QStringLiteral("library-loading-instructions");
inline const QString loadingCommand = QStringLiteral("library-loading-command");
inline const QString reasons = QStringLiteral("library-setup-reasons");
// Another beginning of a name, not a whole one.
inline const QString controlsPrefix = QStringLiteral("library-controls-");

// Starting-media sheet.
inline const QString startingMedia = QStringLiteral("library-starting-media");
// Extends the value of startingMedia, so a prefix match on that one would find this one too.
inline const QString startingMediaSheet = QStringLiteral("library-starting-media-sheet");

} // namespace detailId
