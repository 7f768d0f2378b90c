#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace common {
class CancellationSource;
class Scheduler;
} // namespace common
namespace platform {
class Prompts;
}

class LibraryFiltersPopover;
class LibraryHeader;
class LibrarySidebar;
class LibraryViewState;
class QDialog;
class QLabel;
class QSplitter;
class SymbolLabel;
class ViewContext;

namespace library {
class SoftwareLibraryModel;
}

// The library proper, below the insert-target bar: the header, a split view of the sidebar, the
// browser slot and the detail slot, the status banners and the footer. While it is shown it keeps the
// catalog current (a load, then the model's poll; a refresh whenever the application becomes active);
// when it goes it flushes the user's choices. It presents the manual sheet, the filters popover and the
// removal confirmation. Everything it shows comes from the model, and every action is one model call.
class SoftwareLibraryView final : public QWidget {
    Q_OBJECT
  public:
    SoftwareLibraryView(library::SoftwareLibraryModel& model, const ViewContext& context,
                        common::Scheduler& scheduler, QWidget* parent = nullptr);
    ~SoftwareLibraryView() override;

    LibraryViewState& viewState() { return *state_; }
    // Redraws from the model (at most once per event-loop turn when called through changes).
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void scheduleRefresh();
    void refreshBanners();
    void refreshFooter();
    void refreshSheets();
    void placeFilters();
    void startMonitoring();
    void stopMonitoring();
    void flushChoices();
    void confirmRemoval();

    library::SoftwareLibraryModel& model_;
    std::shared_ptr<platform::Prompts> prompts_;
    std::unique_ptr<ViewContext> context_;
    LibraryViewState* state_;
    LibraryHeader* header_;
    LibrarySidebar* sidebar_;
    QSplitter* split_;
    QWidget* browser_;
    QWidget* detail_;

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
    bool refreshPending_ = false;
};
