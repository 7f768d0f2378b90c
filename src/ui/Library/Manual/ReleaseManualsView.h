#pragma once

#include <QWidget>
#include <functional>

#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"
#include "ui/Kit/ViewContext.h"

namespace library {
class SoftwareLibraryModel;
}

// The read-manual action of the release detail: opens the manual in the library's one manual model
// (the "Manuals" folder of the library state's folder, through the companion access pinned to the
// catalog on display), then `showManual` presents the reader. Loading goes on in the manual model.
void readManual(library::SoftwareLibraryModel& model, const library::SoftwareLibraryAsset& asset,
                const std::function<void()>& showManual);

// The release's "Manuals" list: a button per manual the reader opens, a link per manual that has only
// a source document. Hidden when the release has no manual. Clicking a manual button calls `read`.
class ReleaseManualsView : public QWidget {
    Q_OBJECT

  public:
    using Read = std::function<void(const library::SoftwareLibraryAsset&)>;
    ReleaseManualsView(const library::SoftwareLibraryRelease& release, const ViewContext& context, Read read,
                       QWidget* parent = nullptr);
};

// The release's facts: name, type, system, environment, hardware, publisher, year, size, authorship,
// dates, loading evidence and notes, the artwork and manual sources with their credits, and a
// collapsed "File identity" group with the package digest.
class ReleaseFactsView : public QWidget {
    Q_OBJECT

  public:
    ReleaseFactsView(const library::SoftwareLibraryRelease& release,
                     const library::SoftwareLibraryTitle& title, const ViewContext& context,
                     QWidget* parent = nullptr);
};
