#pragma once

#include <QScrollArea>

#include "ui/Kit/ScaledType.h"

#include <set>
#include <string>
#include <vector>

class QVBoxLayout;
class QPushButton;

namespace library {
class LibraryCategory;
class SoftwareLibraryModel;
} // namespace library

// The left column of the library window: the six scope rows under "Discover" and "My Library", then
// the "Software Type" rows and the "Archive Folders" tree. Rows are buttons that call one model
// operation each; their highlighting follows from the query alone. Folders with sub-folders fold open
// and shut, and start folded.
class LibrarySidebar final : public QScrollArea, public TextScaleAware {
    Q_OBJECT
  public:
    LibrarySidebar(library::SoftwareLibraryModel& model, QWidget* parent = nullptr);

    // The column widens with the text size, so its rows keep their names whole.
    void textScaleChanged(double scale) override;

    // Highlights the rows of the query; rebuilds the type and folder rows when their lists changed.
    void refresh();

  private:
    void rebuildTypes();
    void rebuildFolders();
    void addFolder(const library::LibraryCategory& folder, QVBoxLayout* into, int depth);
    void highlight();

    library::SoftwareLibraryModel& model_;
    QVBoxLayout* types_;
    QVBoxLayout* folders_;
    QWidget* typesHeading_;
    QWidget* foldersHeading_;
    std::vector<std::string> shownTypes_;
    std::vector<std::string> shownFolders_;
    std::vector<QPushButton*> scopeButtons_;
};
