#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Uuid.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"

class BrowsePositionTracker;
class BrowseRowIDs;
class BrowseScrollSurface;
class BrowseTableView;
class LibraryBrowseRowsModel;
class QAbstractButton;
class QLabel;
class QToolButton;
class QVBoxLayout;
class ShelfView;
struct ArtworkSource;

namespace common {
class Scheduler;
}
namespace library {
class SoftwareLibraryModel;
}

// The library window's middle column: a heading row (the browse's title, the result count, the
// Shelf/Table switch and the "Filter and sort" button), the captions the browse asks for, the active
// filters with "Clear filters", the catalog notice, and the list area: the shelf or the table, or a
// loading, load-error or empty state. Everything shown is worked out from the model on each render,
// which its owner (the library's root view) runs after the model or the choices changed; a table
// selection and a layout switch are applied a turn after
// they are reported, and only when they still apply. The browse position is kept by a tracker on the
// list shown.
class SoftwareLibraryBrowser : public QWidget {
    Q_OBJECT
  public:
    // `scheduler` times the position tracker's retries.
    SoftwareLibraryBrowser(const ViewContext& context, library::SoftwareLibraryModel& model,
                           common::Scheduler& scheduler, QWidget* parent = nullptr);
    ~SoftwareLibraryBrowser() override;

    // The button the window anchors its filters popover to.
    QAbstractButton* filtersButton() const;
    // The list shown now (at most one of the two), and its position tracker.
    ShelfView* shelf() const { return shelf_; }
    BrowseTableView* table() const { return table_; }
    BrowsePositionTracker* tracker() const { return tracker_.get(); }
    LibraryBrowseRowsModel* rowsModel() const { return rows_; }
    // Shows the model and the choices as they are now.
    void render();

  signals:
    // "Filter and sort" was clicked: the window shows or hides its filters popover.
    void filtersToggled();

  private:
    void renderListArea(libraryBrowser::ListArea area);
    void dropListWidget();
    void replaceListWidget(QWidget* widget, libraryBrowser::ListArea area);
    void pickLayout(const QString& layout);
    void pickFromTable(std::optional<std::string> id);
    void reload();
    void updateArtworkSource();

    ViewContext context_;
    library::SoftwareLibraryModel& model_;
    common::Scheduler& scheduler_;
    LibraryBrowseRowsModel* rows_;
    std::shared_ptr<const BrowseRowIDs> ids_;

    QLabel* heading_;
    QLabel* count_;
    QToolButton* shelfButton_;
    QToolButton* tableButton_;
    QToolButton* filters_;
    QLabel* personalCaption_;
    QLabel* scopeDescription_;
    QLabel* orderingCaption_;
    QWidget* filtersRow_;
    QLabel* activeFilters_;
    QWidget* notice_;
    QLabel* noticeError_;
    QAbstractButton* retry_;
    QVBoxLayout* listSlot_;

    std::optional<libraryBrowser::ListArea> shownArea_;
    QPointer<QWidget> listWidget_;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QAbstractButton* clearSearch_ = nullptr;
    QLabel* loadErrorText_ = nullptr;
    QAbstractButton* tryAgain_ = nullptr;
    QString emptySymbol_;
    ShelfView* shelf_ = nullptr;
    BrowseTableView* table_ = nullptr;
    std::shared_ptr<BrowseScrollSurface> surface_;
    std::unique_ptr<BrowsePositionTracker> tracker_;
    std::shared_ptr<const ArtworkSource> artwork_;
    std::optional<std::optional<common::Uuid>> artworkToken_;
};
