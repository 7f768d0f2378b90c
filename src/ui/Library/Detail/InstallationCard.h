#pragma once

#include <QWidget>

#include "library/SoftwareLibraryRelease.h"
#include "ui/Kit/SecondaryCard.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Detail/InstallationCardPresenter.h"

class QLabel;
class QProgressBar;
class QPushButton;
class SymbolLabel;
class TessarineButton;

namespace library {
class SoftwareLibraryModel;
}

// The installation card of one release: installing (stage, progress bar with received and total bytes,
// Cancel), installed (play, reveal the files, remove) or not installed (play, Install Only or Try Again,
// the download size), and the error row under every state. Each button is one model call; revealing
// opens the working folder in the file manager; removing asks the window (`removeRequested`).
class InstallationCard : public SecondaryCard {
    Q_OBJECT
  public:
    InstallationCard(const ViewContext& context, library::SoftwareLibraryModel& model,
                     library::SoftwareLibraryRelease release, QWidget* parent = nullptr);

    // Reads the model again and shows what it says now.
    void refresh();
    const InstallationCardState& shown() const { return shown_; }

  signals:
    void removeRequested(const library::SoftwareLibraryRelease& release);

  private:
    void reveal();

    ViewContext context_;
    library::SoftwareLibraryModel& model_;
    library::SoftwareLibraryRelease release_;
    InstallationCardState shown_;

    SymbolLabel* status_;
    // Installing.
    QProgressBar* progress_;
    QLabel* bytes_;
    TessarineButton* cancel_;
    // Installed.
    TessarineButton* play_;
    QLabel* ready_;
    TessarineButton* reveal_;
    TessarineButton* remove_;
    QLabel* personalNote_;
    // Not installed.
    TessarineButton* install_;
    QLabel* download_;
    QLabel* keeps_;
    // Every state.
    SymbolLabel* error_;
};
