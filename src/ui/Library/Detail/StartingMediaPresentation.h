#pragma once

#include <QObject>
#include <QPointer>

#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

class QWidget;

namespace library {
class SoftwareLibraryModel;
}

// Shows the starting-media sheet on the window of `anchor` while the library model has a media choice
// open, one sheet per choice: Continue calls chooseLaunchMember with the chosen path and that choice,
// cancelling (or dismissing) sets the choice to none, and the sheet closes when the model ends the
// choice (also when a new catalog revision withdraws it). Its owner refreshes it after model changes.
class StartingMediaPresentation : public QObject {
    Q_OBJECT
  public:
    StartingMediaPresentation(library::SoftwareLibraryModel& model, QWidget* anchor);
    ~StartingMediaPresentation() override;

    // The sheet on screen, null when none.
    SoftwareLibraryMediaChoiceView* sheet() const { return sheet_; }
    // Opens or closes the sheet for the model's media choice as it is now.
    void refresh();

  private:
    library::SoftwareLibraryModel& model_;
    QWidget* anchor_;
    QPointer<SoftwareLibraryMediaChoiceView> sheet_;
};
