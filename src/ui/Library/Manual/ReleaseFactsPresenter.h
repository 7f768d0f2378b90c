#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"

// The release's manuals list and facts stack, as plain values of the catalog records.

// One row of the manuals list: a manual the reader opens, or a link to its source document.
struct ReleaseManualRow {
    library::SoftwareLibraryAsset asset;
    QString name;
    bool readsInReader = false; // else a link to `link`
    QUrl link;
    QString symbol;
    QString help;
    QString objectName; // empty for a link
};
// The release's manual assets in catalog order; none means no list at all.
std::vector<ReleaseManualRow> releaseManualRows(const library::SoftwareLibraryRelease& release);

// One element of the facts stack.
struct ReleaseFact {
    enum class Kind {
        name, // the release's name, selectable
        row,  // label and value
        text, // a line without a label
        note, // a caption in the secondary colour
    };
    Kind kind = Kind::row;
    QString label;
    QString value;

    friend bool operator==(const ReleaseFact&, const ReleaseFact&) = default;
};

// One entry of the artwork and manual sources.
struct ReleaseSource {
    QString name;
    std::optional<QUrl> link; // none: plain text (the user's own file)
    QString credit;
    bool suggestedMatch = false;
};

struct ReleaseFacts {
    std::vector<ReleaseFact> facts;     // in order, before the sources
    std::vector<ReleaseSource> sources; // empty: no sources block
    QString packageSHA256;              // the "File identity" group
};

ReleaseFacts releaseFacts(const library::SoftwareLibraryRelease& release,
                          const library::SoftwareLibraryTitle& title);
