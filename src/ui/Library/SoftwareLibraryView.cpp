/*
 * Builds the library window's content once, then keeps it in step with the model by redrawing it
 * from current values. The model, its installations, its saved state and the view's own state
 * report changes to the pacer, whose callback is refresh(); controls act on the model or on the
 * view's state and leave the widgets to that pass. The popover, the manual sheet and the removal
 * alert follow flags in the view's state: a handler sets the flag, and refreshSheets() opens or
 * closes the window to match. Monitoring of the companion catalog runs from show to hide under its
 * own cancellation source, and hiding also flushes pending choices.
 */
#include "ui/Library/SoftwareLibraryView.h"

#include "common/CancellationToken.h"
#include "library/SoftwareLibraryModel.h"
#include "platform/Prompts.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Library/Browser/SoftwareLibraryBrowser.h"
#include "ui/Library/Detail/ReleaseDetailPane.h"
#include "ui/Library/LibraryFiltersPopover.h"
#include "ui/Library/LibraryHeader.h"
#include "ui/Library/LibraryPresenter.h"
#include "ui/Library/LibrarySidebar.h"
#include "ui/Library/LibraryViewState.h"
#include "ui/Library/Manual/SoftwareLibraryManualView.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

// The catalog revision that the last refresh() saw, empty when there was none. refresh() compares
// it with the model's to notice that the catalog has changed under an open removal question.
struct SoftwareLibraryView::SeenRevision {
    std::optional<CompanionCatalogRevision> revision;
};

namespace {

QWidget* divider(QWidget* parent) {
    return new Divider(Qt::Horizontal, parent);
}

// A small busy indicator: a progress bar without a range.
QProgressBar* spinner(QWidget* parent, int width) {
    auto* busy = new QProgressBar(parent);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(width, 6);
    return busy;
}

// A notice row: the model's text as it stands, small, secondary, selectable.
QLabel* noticeRow(const QString& name, QWidget* parent) {
    QLabel* label = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(16, 6, 16, 6);
    return label;
}

} // namespace

// Lays out the permanent rows from top to bottom and connects the change signals only after the
// widgets exist, because refresh() touches nearly all of them. The closing direct call to
// refresh() gives the rows their first texts and visibility without waiting for a change.
SoftwareLibraryView::SoftwareLibraryView(library::SoftwareLibraryModel& model, DriveBinding drive,
                                         const ViewContext& context, common::Scheduler& scheduler,
                                         QWidget* parent)
    : QWidget(parent), model_(model), drive_(std::move(drive)), context_(context),
      state_(new LibraryViewState(this)), pacer_(new FramePacer(this, [this] { refresh(); })) {
    setObjectName(QStringLiteral("library-root"));
    setMinimumSize(libraryPresenter::rootMinimumSize);
    // Set on the root widget so that the lists and fields below inherit the same selection colour.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, TessarinePalette::blue());
    setPalette(tinted);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The insert-target bar.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("library-insert-target"));
    // The bar's texts and its picker follow the text size.
    setTextRole(bar, TextRole::callout);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 12, 12, 12);
    // The two forms of the bar share one place as tall as the taller (the picker's), so switching
    // between them moves nothing below.
    auto* forms = new QStackedWidget(bar);
    // A stacked widget's size hint covers its largest page, and the fixed vertical policy holds
    // the bar to exactly that height.
    forms->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    diskSet_ = new SymbolLabel(QString(), QStringLiteral("square.and.arrow.down"), forms);
    diskSet_->setObjectName(QStringLiteral("library-disk-set-note"));
    forms->addWidget(diskSet_);
    single_ = new QWidget(forms);
    single_->setObjectName(QStringLiteral("library-drive-choice"));
    auto* singleRow = new QHBoxLayout(single_);
    singleRow->setContentsMargins(0, 0, 0, 0);
    singleRow->addWidget(
        new SymbolLabel(libraryPresenter::singleDiskText, QStringLiteral("square.and.arrow.down"), single_));
    // The picker's title, "Drive", is shown before it and is its accessible name.
    auto* title = new QLabel(libraryPresenter::driveTitle, single_);
    title->setObjectName(QStringLiteral("library-drive-title"));
    picker_ = new QComboBox(single_);
    picker_->setObjectName(QStringLiteral("library-drive-picker"));
    picker_->setAccessibleName(libraryPresenter::driveTitle);
    title->setBuddy(picker_);
    singleRow->addSpacing(6);
    singleRow->addWidget(title);
    picker_->setFixedWidth(150);
    // Each entry carries its drive number, 0 to 3, as item data. The handler below and
    // refreshBar() go through that data, so neither depends on the order of the entries.
    for (int drive = 0; drive < 4; ++drive) {
        picker_->addItem(libraryPresenter::driveName(drive), drive);
    }
    singleRow->addWidget(picker_);
    singleRow->addStretch(1);
    forms->addWidget(single_);
    barRow->addWidget(forms);
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addWidget(divider(this));
    // The activated signal comes only from a choice by the user, not from setCurrentIndex().
    // refreshBar() can therefore move the picker without writing the drive back. A binding without
    // a writer leaves the choice without effect.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (drive_.write) {
            drive_.write(picker_->itemData(index).toInt());
        }
    });

    header_ = new LibraryHeader(model_, this);
    column->addWidget(header_);
    column->addWidget(divider(this));

    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setObjectName(QStringLiteral("library-split"));
    split_->setChildrenCollapsible(false);
    sidebar_ = new LibrarySidebar(model_, split_);
    split_->addWidget(sidebar_);

    // The centre column: the shelf and table browser; its "Filter and sort" button opens and closes
    // the filters popover beside it.
    browser_ = new SoftwareLibraryBrowser(context_, model_, scheduler, split_);
    browser_->setMinimumWidth(libraryPresenter::browserWidths.minimum);
    // Only the state changes here; the popover itself is made or closed in refreshSheets(). The
    // button is handed over as the anchor that placeFilters() later asks the state for.
    connect(browser_, &SoftwareLibraryBrowser::filtersToggled, this, [this] {
        if (state_->showFilters()) {
            state_->setShowFilters(false);
        } else {
            state_->openFilters(browser_->filtersButton());
        }
    });
    split_->addWidget(browser_);

    // The right column: the release detail. Removing a release asks for confirmation, and reading a
    // manual opens the manual sheet.
    detail_ = new ReleaseDetailPane(context_, model_, split_);
    detail_->setObjectName(QStringLiteral("library-detail"));
    detail_->setMinimumWidth(libraryPresenter::detailWidths.minimum);
    detail_->setMaximumWidth(libraryPresenter::detailWidths.maximum);
    connect(detail_, &ReleaseDetailPane::removeRequested, this,
            [this](const library::SoftwareLibraryRelease& release) { state_->setRemovingRelease(release); });
    connect(detail_, &ReleaseDetailPane::manualRequested, this, [this] { state_->setShowManual(true); });
    split_->addWidget(detail_);
    // Extra width goes to the browser alone; the sidebar and the detail keep their widths when the
    // window grows. The sizes below are only the starting proportions, and a drag of a handle
    // replaces them.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setStretchFactor(2, 0);
    split_->setSizes({libraryPresenter::sidebarWidths.ideal, 600, libraryPresenter::detailWidths.ideal});
    // The split is the one row with a stretch factor, so it takes the spare height and gives it up
    // when a banner appears below.
    column->addWidget(split_, 1);

    // Banners, top to bottom.
    installationNotice_ = noticeRow(QStringLiteral("library-installation-notice"), this);
    column->addWidget(installationNotice_);
    catalogNotice_ = noticeRow(QStringLiteral("library-catalog-notice"), this);
    column->addWidget(catalogNotice_);

    installProgress_ = new QWidget(this);
    installProgress_->setObjectName(QStringLiteral("library-installation-progress"));
    auto* progressRow = new QHBoxLayout(installProgress_);
    progressRow->setContentsMargins(12, 12, 12, 12);
    progressRow->addWidget(spinner(installProgress_, 28));
    installProgressText_ = makeTextLabel(QString(), TextRole::callout, TextStyle::primary, installProgress_);
    progressRow->addWidget(installProgressText_);
    progressRow->addStretch(1);
    auto* cancel = new TessarineButton(QStringLiteral("Cancel"), installProgress_);
    cancel->setObjectName(QStringLiteral("library-installation-cancel"));
    cancel->setRole(ButtonRole::cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { model_.installations().cancelInstallation(); });
    progressRow->addWidget(cancel);
    column->addWidget(installProgress_);

    launchRow_ = new QWidget(this);
    launchRow_->setObjectName(QStringLiteral("library-launch-row"));
    auto* launchLine = new QHBoxLayout(launchRow_);
    launchLine->setContentsMargins(12, 12, 12, 12);
    launchSymbol_ = new SymbolLabel(QString(), QStringLiteral("info.circle"), launchRow_);
    // This is the text part of launchSymbol_, not a second label: setting the symbol label's text
    // changes it. It is kept apart for wrapping, selection and the object name that
    // refreshBanners() gives it.
    launchText_ = launchSymbol_->textLabel();
    launchText_->setWordWrap(true);
    launchText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    launchLine->addWidget(launchSymbol_, 1, Qt::AlignTop);
    column->addWidget(launchRow_);

    launchActivity_ = new QWidget(this);
    launchActivity_->setObjectName(QStringLiteral("library-launch-activity"));
    auto* activityRow = new QHBoxLayout(launchActivity_);
    activityRow->setContentsMargins(12, 12, 12, 12);
    activityRow->addWidget(spinner(launchActivity_, 28));
    activityRow->addWidget(makeTextLabel(libraryPresenter::launchActivityText, TextRole::callout,
                                         TextStyle::primary, launchActivity_));
    activityRow->addStretch(1);
    auto* stop = new TessarineButton(QStringLiteral("Stop Automatic Loading"), launchActivity_);
    stop->setObjectName(QStringLiteral("library-stop-loading"));
    // Ends the automatic loading and also cancels an installation under way, whereas Cancel in the
    // progress row does only the latter.
    connect(stop, &QPushButton::clicked, this, [this] {
        model_.installations().stopAutomaticLoading();
        model_.installations().cancelInstallation();
    });
    activityRow->addWidget(stop);
    column->addWidget(launchActivity_);

    column->addWidget(divider(this));

    // Footer.
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("library-footer"));
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 9, 16, 9);
    footerRow->addWidget(
        makeTextLabel(libraryPresenter::footerSource, TextRole::caption, TextStyle::secondary, footer));
    footerRow->addStretch(1);
    filteringIndicator_ = spinner(footer, 20);
    filteringIndicator_->setObjectName(QStringLiteral("library-filtering"));
    footerRow->addWidget(filteringIndicator_);
    revision_ = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, footer);
    revision_->setObjectName(QStringLiteral("library-companion-revision"));
    footerRow->addWidget(revision_);
    count_ = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, footer);
    count_->setObjectName(QStringLiteral("library-catalog-count"));
    footerRow->addWidget(count_);
    column->addWidget(footer);

    connect(&model_, &library::SoftwareLibraryModel::changed, pacer_, &FramePacer::changed);
    connect(&model_.installations(), &library::LibraryInstallations::changed, pacer_, &FramePacer::changed);
    connect(&model_.state(), &library::SoftwareLibraryState::changed, pacer_, &FramePacer::changed);
    connect(state_, &LibraryViewState::changed, pacer_, &FramePacer::changed);
    // Changes made in the companion application meanwhile show as soon as the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            model_.refreshCompanionCatalog();
        }
    });
    // Must exist before the first refresh(), which dereferences it. Starting from the current
    // revision means that first pass sees no change and leaves the removal state alone.
    seenRevision_ = std::make_unique<SeenRevision>(SeenRevision{model_.companionCatalogRevision()});
    // The launch row's tint is a colour of the palette on screen.
    followAppearance(this, [this] { refreshBanners(); });
    refresh();
}

// By the time the base class hides a widget being destroyed, this class's hideEvent() can no
// longer be reached, so a monitor still running is cancelled here.
SoftwareLibraryView::~SoftwareLibraryView() {
    stopMonitoring();
}

void SoftwareLibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startMonitoring();
}

// monitoring_ doubles as the mark that the view was shown: a hide event without a show before it
// neither cancels nor flushes anything, and a second one in a row does nothing more.
void SoftwareLibraryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (monitoring_) {
        stopMonitoring();
        flushChoices();
    }
}

// Show events can repeat without a hide that stopped the monitor, so a running one is left as it
// is. Each new start gets its own source, and cancelling an earlier period cannot touch a later
// one.
void SoftwareLibraryView::startMonitoring() {
    if (monitoring_) {
        return;
    }
    monitoring_ = std::make_unique<common::CancellationSource>();
    model_.monitorCompanionCatalog(monitoring_->token());
}

// Cancels before letting the source go, so that the holder of the token is told to stop. Calling
// it again is harmless, which both hideEvent() and the destructor rely on.
void SoftwareLibraryView::stopMonitoring() {
    if (monitoring_) {
        monitoring_->cancel();
        monitoring_.reset();
    }
}

void SoftwareLibraryView::flushChoices() {
    // Choice changes still under way reach the companion application after the view has gone.
    model_.state().flush();
}

void SoftwareLibraryView::showPendingChanges() {
    pacer_->flush();
}

// Brings every part up to date in one pass, without tracking which of them changed. The revision
// check comes first so that a withdrawn removal is already cleared when refreshSheets() looks at
// it, and the alert goes in the same pass.
void SoftwareLibraryView::refresh() {
    // A new catalog revision withdraws a removal confirmation opened against the previous one.
    if (model_.companionCatalogRevision() != seenRevision_->revision) {
        // Recorded before the state is changed: a refresh set off by that change then finds the
        // revisions equal and does not clear the state again.
        seenRevision_->revision = model_.companionCatalogRevision();
        state_->setRemovingRelease(std::nullopt);
    }
    refreshBar();
    header_->refresh();
    sidebar_->refresh();
    browser_->render();
    detail_->refresh();
    refreshBanners();
    refreshFooter();
    refreshSheets();
    tabOrder_.apply();
}

// A last drive from the presenter means the selected release fills several drives, so the note
// replaces the picker; without one the picker is shown. With nothing selected, the null check
// keeps the installations from being asked about a release that is not there.
void SoftwareLibraryView::refreshBar() {
    const library::SoftwareLibraryRelease* release = model_.selectedRelease();
    const auto lastDrive = libraryPresenter::diskSetLastDrive(
        release, release && model_.installations().insertsCompanionDiskSet(*release));
    // The cast holds because single_ is a page of the stacked widget, which is therefore its
    // parent. Placing single_ inside another container would break it.
    auto* forms = static_cast<QStackedWidget*>(single_->parentWidget());
    forms->setCurrentWidget(lastDrive ? static_cast<QWidget*>(diskSet_) : single_);
    if (lastDrive) {
        diskSet_->setText(libraryPresenter::diskSetText(*lastDrive));
    }
    // Without a reader the bar shows drive 0. A number the picker does not list, such as 5, gives
    // index -1 and leaves the current entry standing.
    const int drive = drive_.read ? drive_.read() : 0;
    const int index = picker_->findData(drive);
    if (index >= 0 && picker_->currentIndex() != index) {
        picker_->setCurrentIndex(index);
    }
}

// Also called on its own when the appearance changes, so it must work from the model alone and not
// count on the rest of refresh() having run. Rows without content are hidden, which returns their
// height to the split.
void SoftwareLibraryView::refreshBanners() {
    namespace p = libraryPresenter;
    const auto& installationNotice = model_.installations().installationNotice();
    installationNotice_->setText(installationNotice.value_or(QString()));
    installationNotice_->setVisible(installationNotice.has_value());
    const auto& catalogNotice = model_.companionCatalogNotice();
    catalogNotice_->setText(catalogNotice.value_or(QString()));
    catalogNotice_->setVisible(catalogNotice.has_value());

    // A release counts as shown only while a row is selected. Otherwise the progress decision is
    // made with an empty id, even if the model still names a selected release.
    const library::SoftwareLibraryRelease* shown = model_.selectedRow() ? model_.selectedRelease() : nullptr;
    const auto shownID = shown ? std::optional<std::string>(shown->id) : std::nullopt;
    const bool progress = p::showsInstallationProgress(model_.installations().installingReleaseID(), shownID);
    if (progress) {
        // The id is dereferenced without a check of its own: showsInstallationProgress() must
        // answer true only while an installing release is set.
        installProgressText_->setText(
            p::installingText(model_.catalog(), *model_.installations().installingReleaseID()));
    }
    installProgress_->setVisible(progress);

    const auto banner =
        p::launchBanner(model_.installations().launchError(), model_.installations().launchMessage());
    launchRow_->setVisible(banner.has_value());
    if (banner) {
        launchSymbol_->setText(banner->text);
        launchSymbol_->setSymbol(banner->isError ? QStringLiteral("exclamationmark.triangle")
                                                 : QStringLiteral("info.circle"));
        launchSymbol_->setColour(
            banner->isError ? std::optional<QColor>(TessarinePalette::textTint(TessarinePalette::amber()))
                            : std::optional<QColor>(TessarinePalette::secondary()));
        // One label serves both kinds of banner, so its object name follows the kind. Code that
        // looks it up finds it under one name or the other, never both.
        launchText_->setObjectName(banner->isError ? QStringLiteral("library-launch-error")
                                                   : QStringLiteral("library-launch-message"));
    }
    launchActivity_->setVisible(model_.installations().launchBusy());
}

void SoftwareLibraryView::refreshFooter() {
    filteringIndicator_->setVisible(model_.filtering());
    const auto revision = libraryPresenter::revisionText(model_.companionCatalogRevision());
    revision_->setText(revision.value_or(QString()));
    revision_->setVisible(revision.has_value());
    count_->setText(libraryPresenter::catalogCountText(model_.catalog()));
}

// Works in screen coordinates throughout and needs filters_ to exist, which its callers see to.
// Without an anchor in the state, the popover is placed against the whole browser.
void SoftwareLibraryView::placeFilters() {
    QWidget* anchor = state_->filtersAnchor() ? state_->filtersAnchor() : browser_;
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    // With no screen to ask, the room starts at the anchor's corner and runs 1,048,576 units each
    // way. For an anchor at (300, 200) that leaves the placement practically unlimited to the
    // right and below.
    const QRect room =
        screen ? screen->availableGeometry() : QRect(button.topLeft(), QSize(1 << 20, 1 << 20));
    filters_->move(libraryPresenter::filtersOrigin(button, filters_->size(), room));
}

// Treats each of the three windows alike: a flag without a window opens one, a window without its
// flag is closed, and a matching pair is left alone, so repeated refreshes do not open a second
// copy. The popover and the sheet delete themselves on closing and nothing here resets their
// pointers, which therefore have to go null with the object, as a QPointer does.
void SoftwareLibraryView::refreshSheets() {
    // The filters popover, beside the browser's button.
    if (state_->showFilters() && !filters_) {
        filters_ = new LibraryFiltersPopover(model_, *state_, this);
        filters_->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the popover (a click outside it) clears its flag; bound to the state, which may go
        // first when the whole view is torn down.
        LibraryViewState* state = state_;
        connect(filters_, &QObject::destroyed, state, [state] { state->setShowFilters(false); });
        filters_->refresh();
        placeFilters();
        filters_->show();
    } else if (!state_->showFilters() && filters_) {
        filters_->close();
    }
    // Deletion on close happens on a later turn of the event loop, so this can still run once for
    // a popover closed just above.
    if (filters_) {
        filters_->refresh();
        placeFilters(); // expanding the advanced group makes it taller
    }

    // The manual reader sheet.
    if (state_->showManual() && !manualSheet_) {
        // Parented to the window rather than to this view, so that window modality blocks the
        // whole library window while the manual is read.
        auto* sheet = new QDialog(window());
        sheet->setObjectName(QStringLiteral("library-manual-sheet"));
        sheet->setWindowTitle(libraryPresenter::manualSheetName);
        sheet->setAccessibleName(libraryPresenter::manualSheetName);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setMinimumSize(700, 560);
        auto* sheetColumn = new QVBoxLayout(sheet);
        sheetColumn->setContentsMargins(0, 0, 0, 0);
        sheetColumn->setSpacing(0);
        // Each opening gets a new reader widget over the same manual model. It starts without page
        // thumbnails, and a choice to show them lasts only as long as this sheet.
        sheetColumn->addWidget(new SoftwareLibraryManualView(model_.manual(), context_, false, sheet), 1);
        sheetColumn->addWidget(divider(sheet));
        auto* doneRow = new QHBoxLayout;
        doneRow->setContentsMargins(12, 12, 12, 12);
        doneRow->addStretch(1);
        auto* done = new TessarineButton(QStringLiteral("Done"), sheet);
        done->setObjectName(QStringLiteral("library-manual-done"));
        done->setDefault(true);
        connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
        doneRow->addWidget(done);
        sheetColumn->addLayout(doneRow);
        // Done, Escape and the close() below all end in this signal, so the flag is cleared
        // whichever way the sheet goes. Left set, it would make the next refresh open the sheet
        // again.
        connect(sheet, &QDialog::finished, this, [this] { state_->setShowManual(false); });
        manualSheet_ = sheet;
        // Returns at once instead of waiting for the dialog to end. The pointer is stored first,
        // so a refresh that comes while the sheet is opening finds it and makes no second one.
        sheet->open();
    } else if (!state_->showManual() && manualSheet_) {
        manualSheet_->close();
    }

    // The removal confirmation.
    if (state_->removingRelease() && !removalAlert_) {
        confirmRemoval();
    } else if (!state_->removingRelease() && removalAlert_) {
        delete removalAlert_.data(); // withdrawn unanswered
    }
}

// Needs a release in the state, which refreshSheets() has checked. The answer arrives later
// through the callback, so whatever it needs is captured now and the view is looked up again then.
void SoftwareLibraryView::confirmRemoval() {
    platform::Alert alert;
    alert.title = libraryPresenter::removalTitle;
    alert.message = libraryPresenter::removalMessage;
    alert.buttons = {QStringLiteral("Cancel"), libraryPresenter::removalAction};
    alert.style = platform::Alert::Style::warning;
    // An index into the button list above: Escape counts as Cancel, button 0, and the callback
    // removes only on button 1. Reordering the list means changing both numbers.
    alert.escapeButton = 0;
    alert.identifier = QStringLiteral("library-removal-alert");
    // Copied, because the release held by the state may be replaced or cleared before the answer
    // comes.
    const std::string releaseID = state_->removingRelease()->id;
    QPointer<SoftwareLibraryView> self(this);
    removalAlert_ = context_.prompts().alert(window(), alert, [self, releaseID](int button) {
        if (!self) {
            return;
        }
        // Forgotten before the release is cleared at the end. Otherwise refreshSheets() could find
        // an alert without a release and delete it as withdrawn although it has just been
        // answered.
        self->removalAlert_ = nullptr;
        if (button == 1) {
            // The token of the revision on screen at the moment of the click.
            const auto& revision = self->model_.companionCatalogRevision();
            // Without a catalog revision the removal is still requested, with an empty token.
            const std::optional<common::Uuid> token =
                revision ? std::optional<common::Uuid>(revision->token) : std::nullopt;
            self->model_.installations().removeInstallation(releaseID, token);
        }
        // Cleared after either answer. With the release still set and no alert up, the next
        // refreshSheets() would ask the same question again.
        self->state_->setRemovingRelease(std::nullopt);
    });
}
