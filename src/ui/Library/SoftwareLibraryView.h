#pragma once

#include "ui/Kit/TabOrder.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/LibraryWindowController.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace common {
class CancellationSource;
class Scheduler;
} // namespace common

class FramePacer;
class LibraryFiltersPopover;
class LibraryHeader;
class LibrarySidebar;
class LibraryViewState;
class QComboBox;
class QDialog;
class QLabel;
class QSplitter;
class ReleaseDetailPane;
class SoftwareLibraryBrowser;
class SymbolLabel;

namespace library {
class SoftwareLibraryModel;
}

// The library window's one root view, tinted with the palette's blue. Top to bottom: the insert-target
// bar, the header, a split view of the sidebar, the shelf and table browser and the release detail
// pane, the status banners and the footer. The bar says where an inserted disk goes: for a reviewed
// disk set, which always fills the drives from TS0 upward, a note naming the drives it uses; otherwise
// "Insert a separate writable copy into" and a "Drive" picker bound to the target drive.
// While it is shown it keeps the catalog current (a load, then the model's poll; a refresh whenever
// the application becomes active); when it goes it flushes the user's choices. It presents the manual
// sheet, the filters popover and the removal confirmation. Everything it shows comes from the model,
// and every action is one model call. Every change of the model, the choices or the view state
// redraws the whole view (the browser and the detail pane with it) at most once a frame.
class SoftwareLibraryView final : public QWidget {
    Q_OBJECT
  public:
    // The target drive (0 to 3): read when the bar is drawn, written by the picker.
    using DriveBinding = LibraryWindowController::DriveBinding;

    SoftwareLibraryView(library::SoftwareLibraryModel& model, DriveBinding drive, const ViewContext& context,
                        common::Scheduler& scheduler, QWidget* parent = nullptr);
    ~SoftwareLibraryView() override;

    LibraryViewState& viewState() { return *state_; }
    // Redraws from the model now.
    void refresh();
    // Draws a change still waiting for its frame now (a test that looks).
    void showPendingChanges();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refreshBar();
    void refreshBanners();
    void refreshFooter();
    void refreshSheets();
    void placeFilters();
    void startMonitoring();
    void stopMonitoring();
    void flushChoices();
    void confirmRemoval();

    library::SoftwareLibraryModel& model_;
    DriveBinding drive_;
    ViewContext context_;
    LibraryViewState* state_;
    FramePacer* pacer_;

    SymbolLabel* diskSet_;
    QWidget* single_;
    QComboBox* picker_;

    LibraryHeader* header_;
    LibrarySidebar* sidebar_;
    QSplitter* split_;
    SoftwareLibraryBrowser* browser_;
    ReleaseDetailPane* detail_;

    QLabel* installationNotice_;
    QLabel* catalogNotice_;
    QWidget* installProgress_;
    QLabel* installProgressText_;
    QWidget* launchRow_;
    SymbolLabel* launchSymbol_;
    QLabel* launchText_;
    QWidget* launchActivity_;

    QWidget* filteringIndicator_;
    QLabel* revision_;
    QLabel* count_;

    QPointer<LibraryFiltersPopover> filters_;
    QPointer<QDialog> manualSheet_;
    QPointer<QObject> removalAlert_;
    // The catalog revision last drawn (kept out of this header, which moc reads).
    struct SeenRevision;
    std::unique_ptr<SeenRevision> seenRevision_;
    std::unique_ptr<common::CancellationSource> monitoring_;
    // Tab follows the window from the top left to the bottom right, also through rows made later.
    LayoutTabOrder tabOrder_{this};
};
