/*
 * Builds a column of banners above a stacked page area and keeps it in step with the workspace
 * model. Most model signals lead to update(), which reads the whole state afresh, so their order
 * does not matter; sessionChanged() replaces the content view first and then calls it. Buttons
 * start the model's asynchronous methods and leave the display to those signals. The constructor
 * has to make the widgets before its first sessionChanged(), because update() uses them without
 * null checks. The content view and the profiles sheet are held in QPointers, which turn null when
 * the widget is deleted.
 */
#include "app/TessarineMainView.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "Drivers/UserDefaults.h"
#include "app/MainViewTexts.h"
#include "app/TessarineAppDelegate.h"
#include "app/WorkspaceMessage.h"
#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TessarineTextScale.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Profiles/ProfilesPresenter.h"
#include "ui/Profiles/ProfilesSheetDialog.h"

namespace {

// Made without a parent: the layout that takes it hands it to the layout's own widget.
QWidget* divider() {
    return new Divider;
}

// Makes an empty banner and gives its row back through `row` for the caller to fill. The
// constructor reuses one variable for its banners, so a banner's widgets must be added before the
// next call points `row` elsewhere.
QWidget* banner(const QString& name, QHBoxLayout*& row) {
    auto* widget = new QWidget;
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    // The "#name" selector keeps the background to the banner; a rule without it would reach the
    // labels and buttons inside as well. The colour is asked for inside the function, not
    // captured, so a later run gets the palette of that moment. HexArgb keeps its alpha.
    setStyleSheetFollowingAppearance(widget, [name] {
        return QStringLiteral("#%1 { background: %2; }")
            .arg(name, TessarinePalette::panelMuted().name(QColor::HexArgb));
    });
    row = new QHBoxLayout(widget);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    return widget;
}

} // namespace

// `context` must carry defaults, since the pointer is dereferenced here. The panels are kept
// because a later session's content view needs them again.
TessarineMainView::TessarineMainView(const ViewContext& context, TessarineWorkspaceModel& model,
                                     TessarineAppDelegate& delegate, SerialPortWatcher& ports,
                                     ContentViewPanels panels, MainWindowCompanion* companion,
                                     QWidget* parent)
    : QWidget(parent), context_(context), model_(model), delegate_(delegate), defaults_(*context.defaults()),
      ports_(ports), panels_(std::move(panels)), companion_(companion) {
    setObjectName(mainWindowId::mainView);
    // Texts and buttons the views below leave to the window (platform buttons, fields) are body text
    // and follow the text size with it.
    setTextRole(this, TextRole::body);
    setMinimumWidth(760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Recovery banner.
    QHBoxLayout* row = nullptr;
    recoveryBanner_ = banner(mainWindowId::recoveryBanner, row);
    recoveryMessage_ = new WorkspaceMessage(QStringLiteral("tray.and.arrow.down"), std::nullopt);
    recoveryMessage_->label()->setObjectName(mainWindowId::recoveryNotice);
    row->addWidget(recoveryMessage_, 1, Qt::AlignTop);
    auto* showRecovery = new QPushButton(QStringLiteral("Show Recovery"));
    showRecovery->setObjectName(mainWindowId::showRecovery);
    setTextRole(showRecovery, TextRole::body);
    // The result is not needed, so the continuation is empty; a changed notice comes back through
    // recoveryNoticeChanged.
    connect(showRecovery, &QPushButton::clicked, this,
            [this] { QCoro::connect(model_.showRecovery(), this, [] {}); });
    row->addWidget(showRecovery, 0, Qt::AlignTop);
    dismissRecovery_ = new QToolButton;
    dismissRecovery_->setObjectName(mainWindowId::dismissRecovery);
    dismissRecovery_->setAccessibleName(QStringLiteral("Dismiss recovery notice"));
    dismissRecovery_->setToolTip(QStringLiteral("Dismiss this notice and remember these recovery copies. "
                                                "Files are kept; new copies will notify you."));
    dismissRecovery_->setIcon(TessarineSymbols::icon(QStringLiteral("xmark"), QPalette::PlaceholderText));
    dismissRecovery_->setAutoRaise(true);
    // Its cross is as large as the notice's text.
    setTextRole(dismissRecovery_, TextRole::body);
    connect(dismissRecovery_, &QToolButton::clicked, this,
            [this] { QCoro::connect(model_.dismissRecoveryNotice(), this, [] {}); });
    row->addWidget(dismissRecovery_, 0, Qt::AlignTop);
    column->addWidget(recoveryBanner_);
    recoveryDivider_ = divider();
    column->addWidget(recoveryDivider_);

    // Journal banner: drives whose changes are not protected against a crash.
    journalBanner_ = banner(mainWindowId::journalBanner, row);
    journalMessage_ = new WorkspaceMessage(QStringLiteral("exclamationmark.triangle"), std::nullopt);
    journalMessage_->label()->setObjectName(mainWindowId::journalTrouble);
    row->addWidget(journalMessage_, 1, Qt::AlignTop);
    column->addWidget(journalBanner_);
    journalDivider_ = divider();
    column->addWidget(journalDivider_);

    // Error banner.
    errorBanner_ = banner(mainWindowId::workspaceError, row);
    errorMessage_ = new WorkspaceMessage(QStringLiteral("exclamationmark.triangle"), TessarinePalette::red());
    errorMessage_->label()->setObjectName(mainWindowId::workspaceErrorText);
    row->addWidget(errorMessage_, 1, Qt::AlignTop);
    retry_ = new QPushButton(QStringLiteral("Retry"));
    retry_->setObjectName(profileId::retry);
    setTextRole(retry_, TextRole::body);
    connect(retry_, &QPushButton::clicked, this, [this] { QCoro::connect(model_.retry(), this, [] {}); });
    row->addWidget(retry_, 0, Qt::AlignTop);
    column->addWidget(errorBanner_);
    errorDivider_ = divider();
    column->addWidget(errorDivider_);

    auto* place = new QWidget;
    // Shows one page at a time: the loading view, which stays in the stack, or the current content
    // view, which sessionChanged() adds and removes.
    contentPlace_ = new QStackedLayout(place);
    loadingView_ = buildLoadingView();
    contentPlace_->addWidget(loadingView_);
    column->addWidget(place, 1);

    connect(&model_, &TessarineWorkspaceModel::stateChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::busyChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::errorChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::recoveryNoticeChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::journalTroubleChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::dismissingRecoveryNoticeChanged, this,
            &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::interactionLockedChanged, this, &TessarineMainView::update);
    connect(&model_, &TessarineWorkspaceModel::sessionChanged, this, &TessarineMainView::sessionChanged);
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(UserDefaults::uiTextScaleKey)) {
            applyTextScale();
        }
    });
    // This first run hides the banners that have nothing to say and fills the loading texts. A
    // session that is already live gets its content view here, without waiting for a signal.
    sessionChanged();
    applyTextScale();
}

TessarineMainView::~TessarineMainView() {
    // The content reads the session it was made for: it goes before anything else.
    delete content_;
    // Not left to ~QWidget: the sheet was given context_, a member that is gone by the time the
    // base class deletes the remaining children. With no sheet open the pointer is null and
    // nothing happens.
    delete profilesSheet_;
}

// The title and detail stay empty until update() writes them.
QWidget* TessarineMainView::buildLoadingView() {
    auto* view = new QWidget;
    view->setObjectName(mainWindowId::loading);
    view->setMinimumSize(740, 520);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    auto* symbol = new SymbolImage(QStringLiteral("person.crop.rectangle.stack"));
    setSymbolSize(symbol, SymbolSize::extraLarge);
    // Drawn in the secondary colour of whichever appearance is current.
    symbol->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    loadingTitle_ = new QLabel;
    loadingTitle_->setObjectName(mainWindowId::loadingTitle);
    setTextRole(loadingTitle_, TextRole::title);
    column->addWidget(loadingTitle_, 0, Qt::AlignHCenter);
    loadingProgress_ = new QProgressBar;
    // Equal limits turn the bar into a busy indicator without a percentage.
    loadingProgress_->setRange(0, 0);
    loadingProgress_->setMaximumWidth(240);
    column->addWidget(loadingProgress_, 0, Qt::AlignHCenter);
    loadingDetail_ = new QLabel;
    loadingDetail_->setObjectName(mainWindowId::loadingDetail);
    loadingDetail_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(loadingDetail_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

void TessarineMainView::sessionChanged() {
    // Another session gets a fresh content view with its own view state; until the profiles are
    // loaded there is none (the loading view shows).
    if (content_) {
        // Deleted at once, not with deleteLater(), so the old view is gone before the next session
        // is looked up and cannot react to it.
        contentPlace_->removeWidget(content_);
        delete content_;
        content_ = nullptr;
    }
    TessarineSession* session = model_.liveSession();
    if (!session) {
        update();
        return;
    }
    // The callbacks capture `this`, which holds because the destructor deletes the content view
    // before the members go.
    ContentView::Actions actions;
    actions.showProfiles = [this] { setShowingProfiles(true); };
    actions.changeTransport = [this](TessarineDocument::ConnectionType type) {
        model_.changeTransport(type);
    };
    actions.showHelp = [this] { context_.windows().open(windowId::help); };
    actions.companion = companion_;
    content_ = new ContentView(context_.withSession(*session), ports_, actions, panels_);
    // Adding the view does not make it the current page; update() does that, once the model has a
    // state too.
    contentPlace_->addWidget(content_);
    update();
}

// Hides QWidget::update(): called on this class it brings the widgets in line with the model and
// is no repaint request.
void TessarineMainView::update() {
    const auto& notice = model_.recoveryNotice();
    // Presence decides, not the text: an optional holding an empty string would still show the
    // banner. The divider follows its banner, so no stray line is left.
    recoveryBanner_->setVisible(notice.has_value());
    recoveryDivider_->setVisible(notice.has_value());
    recoveryMessage_->setText(notice.value_or(QString()));
    dismissRecovery_->setEnabled(!model_.dismissingRecoveryNotice());

    const auto& trouble = model_.journalTrouble();
    journalBanner_->setVisible(trouble.has_value());
    journalDivider_->setVisible(trouble.has_value());
    journalMessage_->setText(trouble.value_or(QString()));

    // While the profiles sheet is open its errors are shown there, not here as well.
    const bool profilesOpen = profilesSheet_ && profilesSheet_->isVisible();
    // profilesOpen needs isVisible() as well as the pointer: a closed sheet lives on until its
    // deferred deletion, but is already hidden when it emits finished.
    const bool shownHere =
        profilesPresenter::errorPlace(profilesOpen, false) == profilesPresenter::ErrorPlace::mainWindow;
    // Withheld, not cleared: the model keeps the error, and the update() that runs when the sheet
    // finishes shows it here if it still stands.
    const std::optional<QString> error = shownHere ? model_.error() : std::nullopt;
    errorBanner_->setVisible(error.has_value());
    errorDivider_->setVisible(error.has_value());
    errorMessage_->setText(error.value_or(QString()));
    retry_->setEnabled(!model_.busy());

    const LoadingViewTexts loading = LoadingViewTexts::forBusy(model_.busy());
    loadingTitle_->setText(loading.title);
    loadingDetail_->setText(loading.detail);
    loadingProgress_->setVisible(loading.showsProgress);
    // State and session change with separate signals, so one can be there before the other; the
    // content shows once both are. The lock disables the content alone, and the banners above stay
    // usable.
    if (model_.state() && content_) {
        contentPlace_->setCurrentWidget(content_);
        content_->setProfileName(model_.activeProfileName());
        content_->setEnabled(!model_.interactionLocked());
    } else {
        // Also the page after a failed start, with the error banner above it.
        contentPlace_->setCurrentWidget(loadingView_);
    }
}

void TessarineMainView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // shown again by the window system (restored), not opened
    }
    // The delegate may ask after the model is gone. The QPointer is null then and the answer is
    // true, so a missing workspace does not hold up quitting.
    QPointer<TessarineWorkspaceModel> model(&model_);
    delegate_.setWorkspace(&model_, [model]() -> QCoro::Task<bool> {
        if (!model) {
            co_return true;
        }
        co_return co_await model->prepareToQuit();
    });
    // With a state loaded the workspace resumes; with none, and nothing under way or failed, it
    // starts. Opening the window again during a load therefore does not start a second one.
    if (model_.state()) {
        model_.resume();
    } else if (!model_.busy() && !model_.error()) {
        // Not started yet (the application starts it at launch); a start that failed says why in
        // the window, whose Retry starts again.
        QCoro::connect(model_.start(), this, [] {});
    }
}

// A request for the state already in force changes nothing, apart from raising a sheet that is
// open.
void TessarineMainView::setShowingProfiles(bool showing) {
    if (showing == isShowingProfiles()) {
        if (profilesSheet_) {
            profilesSheet_->raise();
        }
        return;
    }
    if (!showing) {
        // The sheet exists here, since the check above returned for a request to close none.
        // accept() emits finished, whose handler reports the change, so no signal is sent from
        // here.
        profilesSheet_->accept();
        return;
    }
    auto* sheet = new ProfilesSheetDialog(context_, model_, this);
    sheet->setObjectName(profileId::sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes for an accepted and a rejected sheet alike, so closing is reported in this
    // one place.
    connect(sheet, &QDialog::finished, this, [this] {
        emit showingProfilesChanged(false);
        update();
    });
    // Stored before the sheet opens and the signal goes out, so a receiver that asks
    // isShowingProfiles() gets true.
    profilesSheet_ = sheet;
    sheet->open(); // Escape rejects the dialog, the same as "Done"
    emit showingProfilesChanged(true);
    // The sheet is visible now, so this run takes an error out of the banner.
    update();
}

// Runs at construction and when uiTextScaleKey changes. The stored number is clamped first, so a
// value outside the range does not reach the widgets.
void TessarineMainView::applyTextScale() {
    setTextScale(this, TessarineTextScale::clamped(defaults_.uiTextScale()));
}
