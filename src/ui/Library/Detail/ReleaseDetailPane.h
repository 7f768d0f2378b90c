#pragma once

#include <QWidget>
#include <optional>

#include "Companion/CompanionLibraryRecords.h"
#include "library/SoftwareLibraryRelease.h"
#include "library/SoftwareLibraryTitle.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Detail/ReleaseDetailSections.h"

class QScrollArea;
class QStackedLayout;
class ReleaseDetailView;
class StartingMediaPresentation;
class TessarineEmptyState;

namespace library {
class SoftwareLibraryModel;
}

// The library window's detail pane: the release detail of the selected title's shown release in a
// vertical scroll view, or the "Choose a title" placeholder while nothing is selected. Showing another
// release starts a fresh column at the top; refreshing after a change of the model or the choices
// redraws the column in place. It also presents the starting-media sheet while the model has a media
// choice open. Its owner (the library's root view) refreshes it.
class ReleaseDetailPane : public QWidget {
    Q_OBJECT
  public:
    ReleaseDetailPane(const ViewContext& context, library::SoftwareLibraryModel& model,
                      QWidget* parent = nullptr);

    // The sections other views supply (the manual reader's manuals list, facts and read action to
    // begin with; the artwork tile once given); setting them rebuilds the column.
    const ReleaseDetailSections& sections() const { return sections_; }
    void setSections(ReleaseDetailSections sections);
    // The column on screen; null while the placeholder shows.
    ReleaseDetailView* detail() const { return detail_; }
    StartingMediaPresentation* startingMedia() const { return startingMedia_; }
    // Shows the model and the choices as they are now.
    void refresh();

  signals:
    // "Remove from Library…" was clicked for an installed release; the window asks for confirmation.
    void removeRequested(const library::SoftwareLibraryRelease& release);
    // A manual was opened in the library's manual model; the window shows the reader.
    void manualRequested();

  private:
    void rebuild(const library::SoftwareLibraryTitle& title, const library::SoftwareLibraryRelease& release);

    ViewContext context_;
    library::SoftwareLibraryModel& model_;
    ReleaseDetailSections sections_;
    QStackedLayout* stack_;
    TessarineEmptyState* placeholder_;
    QScrollArea* scroll_ = nullptr;
    ReleaseDetailView* detail_ = nullptr;
    std::optional<CompanionCatalogRevision> shownRevision_;
    StartingMediaPresentation* startingMedia_;
};
