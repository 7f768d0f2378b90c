/*
 * Assembles the main window's content: a presentation bar, banners, either the tabbed Full
 * presentation or the System presentation, and a status strip. Panels come from factories, are
 * built when first shown and then kept. Presentation changes go through setPresentation() and page
 * changes through showPage(), which builds what is needed before setting the pages' visibility.
 * The view also links the session to the companion: showing and hiding it register and unregister
 * the session, serial link changes are passed on, and the companion's notices appear as alerts.
 */
#include "ui/MainWindow/ContentView.h"

#include "ui/Kit/Divider.h"
#include "ui/Kit/WindowLifecycleAccessor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/CompanionStatusBanner.h"
#include "ui/MainWindow/ConnectionSheet.h"
#include "ui/MainWindow/DevicesMenu.h"
#include "ui/MainWindow/DiskErrorBanner.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/PageBadge.h"
#include "ui/MainWindow/PresentationBar.h"
#include "ui/MainWindow/SceneControls.h"
#include "ui/MainWindow/StatusStrip.h"
#include "ui/MainWindow/TessarineConnectionBar.h"
#include "ui/MainWindow/TessarinePageTabs.h"

namespace {

QWidget* divider() {
    return new Divider;
}

} // namespace

// The final return covers a value outside the enumerators. The chosen factory may be empty, which
// buildPage() handles.
const ContentViewPanels::Factory& ContentViewPanels::forPage(TessarinePage page) const {
    switch (page) {
    case TessarinePage::disks:
        return disks;
    case TessarinePage::terminal:
        return terminal;
    case TessarinePage::printer:
        return printer;
    case TessarinePage::midi:
        return midi;
    case TessarinePage::diagnostics:
        return diagnostics;
    }
    return disks;
}

// The companion is settled first, because the lifecycle accessor, the banner and the connections
// below use it. The context has to carry defaults, and the port watcher must outlive the view.
ContentView::ContentView(const ViewContext& context, SerialPortWatcher& ports, Actions actions,
                         const ContentViewPanels& panels, QWidget* parent)
    : QWidget(parent), context_(context), session_(context.session()), defaults_(*context.defaults()),
      ports_(ports), actions_(std::move(actions)) {
    if (actions_.companion) {
        companion_ = actions_.companion;
    } else {
        // An AbsentCompanion owned by the view keeps companion_ non-null, so later calls need no
        // test for it; a companion passed in is not deleted here.
        absentCompanion_ = std::make_unique<AbsentCompanion>();
        companion_ = absentCompanion_.get();
    }
    setObjectName(mainWindowId::content);
    setMinimumSize(760, 560);
    // An invisible, zero-size child that reports the window hosting this view: each report ties the
    // session to that window in the companion integration, and the window's accepted close runs the
    // close action.
    lifecycle_ = new WindowLifecycleAccessor(
        [this] {
            if (actions_.windowWillClose) {
                actions_.windowWillClose();
            }
        },
        [this](QWidget* window) { companion_->attachWindow(*window, session_); }, this);
    lifecycle_->setObjectName(mainWindowId::windowLifecycle);
    // The base text of the window: every control without a size of its own follows the text scale.
    setTextRole(this, TextRole::body);
    presentation_ =
        TessarinePresentations::fromStored(defaults_.value(TessarinePresentations::settingsKey).toString());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    bar_ = new PresentationBar;
    connect(bar_, &PresentationBar::presentationChosen, this, &ContentView::setPresentation);
    connect(bar_, &PresentationBar::profilesRequested, this, [this] {
        if (actions_.showProfiles) {
            actions_.showProfiles();
        }
    });
    devicesInBar_ = new DevicesMenu(*this);
    bar_->setTrailing(devicesInBar_);
    root->addWidget(bar_);

    auto* diskError = new DiskErrorBanner(context_);
    connect(diskError, &DiskErrorBanner::showDiagnosticsRequested, this,
            [this] { showFull(TessarinePage::diagnostics); });
    root->addWidget(diskError);
    root->addWidget(new CompanionStatusBanner(*companion_));
    root->addWidget(divider());

    panels_ = panels;
    full_ = buildFullPresentation();
    root->addWidget(full_, 1);
    // The System presentation is filled when it is first shown (see buildSystemPresentation).
    system_ = new QWidget;
    system_->setObjectName(mainWindowId::systemView);
    systemLayout_ = new QVBoxLayout(system_);
    systemLayout_->setContentsMargins(0, 0, 0, 0);
    // Both presentations have stretch 1 and are shown one at a time; a hidden widget takes no room
    // in the layout, so the shown one gets the height between the dividers.
    root->addWidget(system_, 1);

    root->addWidget(divider());
    root->addWidget(new StatusStrip(context_));

    connect(&defaults_, &UserDefaults::changed, this, &ContentView::storedSettingChanged);
    connect(companion_, &MainWindowCompanion::noticeChanged, this, &ContentView::showNotice);
    // Every change of the serial link re-evaluates the companion's connected sessions, once now too.
    const SerialLinkState serial = session_.linkState().serial;
    serialConnected_ = serial.isConnected;
    serialConnection_ = serial.connectionIdentity;
    connect(&session_, &TessarineSession::changed, this, [this] {
        const SerialLinkState link = session_.linkState().serial;
        // The session reports other changes too, so the last pair is remembered and compared. The
        // identity matters by itself: a link that went from connection A to B between two signals
        // reads connected both times, yet the companion has to hear of it.
        if (link.isConnected != serialConnected_ || link.connectionIdentity != serialConnection_) {
            serialConnected_ = link.isConnected;
            serialConnection_ = link.connectionIdentity;
            companion_->connectionChanged();
        }
    });
    companion_->connectionChanged();
    // Applied directly, since setPresentation() would return early for the value already in
    // presentation_ and leave the visibility unset.
    bar_->setPresentation(presentation_);
    devicesInBar_->setVisible(presentation_ == TessarinePresentation::full);
    full_->setVisible(presentation_ == TessarinePresentation::full);
    system_->setVisible(presentation_ == TessarinePresentation::system);
    showPage(page_);
}

// A view destroyed while shown is still registered, so the session is withdrawn here. The children
// are deleted by hand because QWidget's own destructor would do it only after this class's
// members, absentCompanion_ among them, are gone.
ContentView::~ContentView() {
    if (registered_) {
        companion_->unregisterSession(session_);
    }
    // The child views read the session observer and the companion: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void ContentView::buildSystemPresentation() {
    if (systemBuilt_) {
        return;
    }
    // Set before the factory runs, so a factory that calls back into this view cannot start a
    // second build.
    systemBuilt_ = true;
    if (panels_.systemView) {
        systemLayout_->addWidget(panels_.systemView(*this, context_));
    } else {
        // Without the pictured scene the System presentation says so and still offers its own
        // controls.
        auto* controls = makeSceneControls();
        systemLayout_->setContentsMargins(22, 22, 22, 22);
        systemLayout_->addWidget(controls, 0, Qt::AlignTop | Qt::AlignLeft);
        systemLayout_->addStretch(1);
        auto* unavailable = new TessarineEmptyState(
            QStringLiteral("shippingbox"), QStringLiteral("System artwork unavailable"),
            QStringLiteral(
                "Rebuild or reinstall Tessarine with its System artwork. Full view remains available."));
        unavailable->setObjectName(mainWindowId::systemArtworkUnavailable);
        unavailable->setMinimumWidth(420);
        unavailable->setMaximumWidth(520);
        // Centred without an alignment flag, so the wrapped detail gets the height it needs.
        auto* centre = new QHBoxLayout;
        centre->addStretch(1);
        centre->addWidget(unavailable, 2);
        centre->addStretch(1);
        systemLayout_->addLayout(centre);
        // Together with the stretch of 1 above the message, this splits spare height one to two:
        // 300 pixels leave 100 above and 200 below, placing it higher than the middle.
        systemLayout_->addStretch(2);
    }
}

// Builds the frame without the panels: connection bar, tabs, and a scroller with the badge and an
// empty place per page. It sets the members showPage() uses unchecked, such as tabs_, badge_ and
// pagesColumn_, so it must run before the first showPage(). The returned widget gets its parent
// when the caller adds it to a layout.
QWidget* ContentView::buildFullPresentation() {
    auto* full = new QWidget;
    full->setObjectName(mainWindowId::full);
    auto* column = new QVBoxLayout(full);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* connectionBar = new TessarineConnectionBar(context_);
    connect(connectionBar, &TessarineConnectionBar::configureRequested, this, &ContentView::openConnection);
    auto* barPlace = new QVBoxLayout;
    barPlace->setContentsMargins(20, 12, 20, 12);
    barPlace->addWidget(connectionBar);
    column->addLayout(barPlace);

    tabs_ = new TessarinePageTabs;
    connect(tabs_, &TessarinePageTabs::selectionChanged, this, &ContentView::showPage);
    auto* tabsPlace = new QVBoxLayout;
    tabsPlace->setContentsMargins(20, 12, 20, 12);
    tabsPlace->addWidget(tabs_);
    column->addLayout(tabsPlace);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(mainWindowId::pageScroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pagesHolder = new QWidget;
    auto* pagesColumn = new QVBoxLayout(pagesHolder);
    pagesColumn->setContentsMargins(20, 20, 20, 20);
    pagesColumn->setSpacing(16);
    badge_ = new PageBadge;
    pagesColumn->addWidget(badge_);
    // The index is shared: pages_, pageBuilt_ and pageFills_ at i belong to
    // TessarinePages::all[i].
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const TessarinePage page = TessarinePages::all[i];
        // Each page gets its place now and its panel when it is first shown (see buildPage).
        auto* place = new QWidget;
        place->setObjectName(mainWindowId::pageContent(page));
        place->setAccessibleName(TessarinePages::title(page));
        auto* placeLayout = new QVBoxLayout(place);
        placeLayout->setContentsMargins(0, 0, 0, 0);
        pagesColumn->addWidget(place, 0);
        pages_[i] = place;
    }
    // This stretch must stay the last item, because showPage() reaches it as count() - 1.
    pagesColumn->addStretch(1);
    pagesColumn_ = pagesColumn;
    pageScroll_ = scroll;
    scroll->setWidget(pagesHolder);
    column->addWidget(scroll, 1);
    return full;
}

void ContentView::buildPage(std::size_t index) {
    if (pageBuilt_[index]) {
        return;
    }
    // Also set when there is no factory: the place then stays empty and is not tried again.
    pageBuilt_[index] = true;
    const auto& factory = panels_.forPage(TessarinePages::all[index]);
    if (!factory) {
        return;
    }
    QWidget* panel = factory(*this, context_);
    pages_[index]->layout()->addWidget(panel);
    // A page that fills takes the height left below the badge; the others keep their height and
    // the space stays below them.
    pageFills_[index] = (panel->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) != 0;
    // The size policy is read once, at build: Expanding and MinimumExpanding carry the expand
    // flag, Preferred and Fixed do not. A panel that changes its policy later keeps this factor.
    pagesColumn_->setStretchFactor(pages_[index], pageFills_[index] ? 1 : 0);
}

// Reads presentation_ and page_, so callers assign both first. While the System presentation
// shows, a chosen page is remembered but not built; that happens when setPresentation() returns to
// Full and calls showPage().
void ContentView::buildShownPresentation() {
    if (presentation_ == TessarinePresentation::system) {
        buildSystemPresentation();
        return;
    }
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        if (TessarinePages::all[i] == page_) {
            buildPage(i);
        }
    }
}

// sheet_ is a guarded pointer that empties itself when the closed sheet is deleted, so nothing has
// to reset it.
bool ContentView::isConnectionSheetOpen() const {
    return !sheet_.isNull();
}

ConnectionSheet* ContentView::connectionSheet() const {
    return sheet_.data();
}

void ContentView::setProfileName(const QString& name) {
    bar_->setProfileName(name);
}

// From the System presentation, showPage() records the page without building it, and
// setPresentation() then builds and shows it. In Full, showPage() does the work and
// setPresentation() stops early.
void ContentView::showFull(TessarinePage page) {
    setSystemTarget(std::nullopt);
    showPage(page);
    setPresentation(TessarinePresentation::full);
}

void ContentView::setSystemTarget(const OptionalSystemTarget& target) {
    if (target == systemTarget_) {
        return;
    }
    systemTarget_ = target;
    emit systemTargetChanged(systemTarget_);
}

// The presentation goes first: its first showing builds the System view, which then exists by the
// time systemTargetChanged is emitted.
void ContentView::openDevice(const TessarineSystemTarget& target) {
    setPresentation(TessarinePresentation::system);
    setSystemTarget(target);
}

void ContentView::openLibrary() {
    if (companion_->editorAvailable()) {
        companion_->showLibrary(session_, 0);
    } else {
        openDevice(TessarineSystemTarget::library());
    }
}

void ContentView::openHelp() {
    if (actions_.showHelp) {
        actions_.showHelp();
    }
}

bool ContentView::showsClickableAreas() const {
    return defaults_.tessarineShowClickableAreas();
}

void ContentView::setShowClickableAreas(bool show) {
    if (show != showsClickableAreas()) {
        defaults_.setTessarineShowClickableAreas(show); // announced through the stored setting
    }
}

QWidget* ContentView::makeSceneControls(QWidget* parent) {
    return new SceneControls(*this, parent);
}

void ContentView::setPresentation(TessarinePresentation presentation) {
    bar_->setPresentation(presentation);
    if (presentation == presentation_) {
        return;
    }
    // Assigned before the rest: showPage() builds according to it, and when the setValue() below
    // comes back through storedSettingChanged() with the same value, the check above ends the
    // round trip.
    presentation_ = presentation;
    if (presentation == TessarinePresentation::full) {
        // Back in the System presentation no device's controls are left pending.
        setSystemTarget(std::nullopt);
    }
    showPage(page_);
    devicesInBar_->setVisible(presentation == TessarinePresentation::full);
    full_->setVisible(presentation == TessarinePresentation::full);
    system_->setVisible(presentation == TessarinePresentation::system);
    defaults_.setValue(TessarinePresentations::settingsKey, TessarinePresentations::rawValue(presentation));
    emit presentationChanged(presentation);
}

void ContentView::showPage(TessarinePage page) {
    if (page != page_) {
        // Another page starts at its top, not at the offset the last page was scrolled to.
        pageScroll_->verticalScrollBar()->setValue(0);
    }
    page_ = page;
    // Only what shows is built: a page of the Full presentation is made when it is first shown
    // there, and then stays, keeping its state while another page shows.
    buildShownPresentation();
    tabs_->setSelection(page);
    badge_->setPage(page);
    // Worked out after the build, because buildPage() is what sets pageFills_ for a page shown for
    // the first time.
    bool fills = false;
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const bool shown = TessarinePages::all[i] == page;
        pages_[i]->setVisible(shown);
        fills = fills || (shown && pageFills_[i]);
    }
    // The page and the trailing stretch get opposite factors: a filling page has 1 against 0 and
    // takes the spare height, another has 0 against 1 and keeps its own height at the top.
    pagesColumn_->setStretch(pagesColumn_->count() - 1, fills ? 0 : 1);
}

void ContentView::openConnection() {
    if (sheet_) {
        sheet_->raise();
        return;
    }
    // The sheet is made anew each time, so its link controls restore themselves from the drivers.
    sheet_ = new ConnectionSheet(context_, actions_.changeTransport, selections_, ports_, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet_, &QDialog::finished, sheet_, &QWidget::close);
    // open() returns at once, so nothing here waits for the sheet to close.
    sheet_->open();
}

void ContentView::closeConnection() {
    if (sheet_) {
        sheet_->accept();
    }
}

// Follows the stored settings whoever wrote them. setShowClickableAreas() relies on this: it
// writes the value and leaves the signal to the branch here.
void ContentView::storedSettingChanged(const QString& key) {
    if (key == TessarinePresentations::settingsKey) {
        setPresentation(TessarinePresentations::fromStored(defaults_.value(key).toString()));
    } else if (key == QLatin1String(UserDefaults::showClickableAreasKey)) {
        emit showClickableAreasChanged(showsClickableAreas());
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event also comes when a minimised window is restored; the flag keeps the session from
    // being registered twice.
    if (!registered_) {
        companion_->registerSession(session_);
        registered_ = true;
    }
    // A notice that arrived while the view was hidden was passed over, so it is tried again now.
    showNotice();
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising, and keeps the
    // registration; a hide made by the program ends it until the next show.
    if (!event->spontaneous() && registered_) {
        companion_->unregisterSession(session_);
        registered_ = false;
    }
}

void ContentView::showNotice() {
    const auto notice = companion_->notice();
    // With an alert of this view already up, or the view hidden, the notice is left with the
    // companion and not cleared.
    if (!notice || noticeAlert_ || !isVisible()) {
        return;
    }
    platform::Alert alert;
    alert.title = QStringLiteral("Tessarine");
    alert.message = *notice;
    alert.identifier = mainWindowId::companionNotice;
    // Any answer dismisses the notice; an alert ended with its window leaves it for another window.
    noticeAlert_ = context_.prompts().alert(this, alert, [companion = QPointer(companion_)](int answer) {
        // The answer may come after the companion is gone, hence the guarded pointer.
        if (companion && answer != platform::Alert::dismissed) {
            companion->clearNotice();
        }
    });
}
