/*
 * Builds the Updates & Privacy pane and keeps it in step with the update controller. The
 * constructor creates the widgets once, connects them to the controller, connects the controller's
 * and preferences' signals to refresh(), and then calls refresh() for the first time. User actions
 * go straight to the controller or its preferences; the display changes when their signals bring
 * control back to refresh(), which applies a freshly computed AppUpdatesPrivacyState. The
 * controller is held through a QPointer, so each handler tests it before use.
 */
#include "ui/Settings/AppUpdatesPrivacyView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/LinkButton.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Settings/AppUpdatesPrivacyPresenter.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "updates/AppUpdateController.h"

namespace pane = updates::pane;

namespace {
// Makes a secondary, wrapping label in the smaller caption role or the callout role. The name goes
// on the label itself, so the caller needs to keep the pointer only if the text changes later, as
// it does for choice_.
QLabel* note(const QString& text, const QString& name, bool caption, QWidget* parent) {
    QLabel* label =
        makeTextLabel(text, caption ? TextRole::caption : TextRole::callout, TextStyle::secondary, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// A row of controls that keep their own width, at the leading edge.
QWidget* leadingRow(std::initializer_list<QWidget*> items, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The items may have been created without a parent. The row adopts them here and from then on
    // deletes them with itself.
    for (QWidget* item : items) {
        item->setParent(row);
        layout->addWidget(item, 0, Qt::AlignVCenter);
    }
    // The stretch takes up the spare width; without it the layout would share that width among the
    // items.
    layout->addStretch(1);
    return row;
}
} // namespace

// The widgets are built from top to bottom in the order they appear, and refresh() runs last
// because it touches nearly all of them. A null controller is accepted: the pane is still built in
// full, and refresh() then disables it.
AppUpdatesPrivacyView::AppUpdatesPrivacyView(AppUpdateController* controller, QWidget* additionalStatus,
                                             QWidget* parent)
    : SettingsPane(pane::windowTitle(), QStringLiteral("arrow.down.circle"), QString(), parent),
      controller_(controller) {
    setObjectName(settingsId::updatesPane);
    setMinimumSize(500, 360);
    // Every text of the pane (section titles, switches, buttons, the status) follows the text size.
    setTextRole(this, TextRole::body);

    auto* updates = new DashboardSection(QString(), pane::softwareUpdatesHeader());
    updates->setObjectName(settingsId::updatesSoftwareSection);
    // Created empty, like the status, choice note and download button; refresh() fills in the
    // texts that depend on the controller.
    identity_ = makeTextLabel(QString(), TextRole::body, TextStyle::primary, updates);
    identity_->setObjectName(settingsId::updatesIdentity);
    identity_->setWordWrap(true);
    updates->addContent(identity_);
    automaticChecks_ = new QCheckBox(pane::automaticChecksLabel(), updates);
    automaticChecks_->setObjectName(settingsId::updatesAutomaticChecks);
    updates->addContent(automaticChecks_);
    check_ = new TessarineButton(pane::checkButton());
    check_->setObjectName(settingsId::updatesCheckNow);
    progress_ = new QProgressBar;
    progress_->setObjectName(settingsId::updatesProgress);
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(72, 12);
    // Button and bar share one row widget, so refresh() can hide both at once when checks are not
    // offered, while the bar alone still comes and goes with a running check.
    checkRow_ = leadingRow({check_, progress_}, updates);
    updates->addContent(checkRow_);
    auto* statusRow = new QWidget(updates);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(12);
    QLabel* statusTitle = makeTextLabel(pane::statusLabel(), TextRole::body, TextStyle::secondary, statusRow);
    // Top alignment keeps the title level with the first line when a long status wraps.
    statusLayout->addWidget(statusTitle, 0, Qt::AlignTop);
    status_ = makeTextLabel(QString(), TextRole::body, TextStyle::primary, statusRow);
    status_->setObjectName(settingsId::updatesStatus);
    status_->setWordWrap(true);
    // The buddy link lets assistive tools present "App" as the label of the status text.
    statusTitle->setBuddy(status_);
    statusLayout->addWidget(status_, 1);
    updates->addContent(statusRow);
    // The section becomes the parent of the supplied widget, so the caller must not delete it
    // separately or place it elsewhere. It sits between the status and the download row.
    if (additionalStatus) {
        additionalStatus->setParent(updates);
        updates->addContent(additionalStatus);
    }
    download_ = new TessarineButton(QString(), QStringLiteral("arrow.down.circle"));
    download_->setObjectName(settingsId::updatesDownload);
    // Kept as a member because refresh() shows and hides the row as a whole, not just the button
    // in it.
    downloadRow_ = leadingRow({download_}, updates);
    updates->addContent(downloadRow_);
    addContent(updates);

    auto* statistics = new DashboardSection(QString(), pane::optionalStatisticsHeader());
    statistics->setObjectName(settingsId::updatesStatisticsSection);
    share_ = new QCheckBox(pane::shareLabel(), statistics);
    share_->setObjectName(settingsId::updatesShare);
    statistics->addContent(share_);
    // This text and the reset note below are fixed, so no pointers to them are kept. The choice
    // note is a member because its wording depends on whether an update host is configured.
    statistics->addContent(
        note(pane::sharedDetailsText(), settingsId::updatesSharedDetails, false, statistics));
    choice_ = note(QString(), settingsId::updatesChoiceNote, false, statistics);
    statistics->addContent(choice_);
    reset_ = new TessarineButton(pane::resetButton(), QStringLiteral("arrow.clockwise"));
    reset_->setObjectName(settingsId::updatesResetId);
    statistics->addContent(leadingRow({reset_}, statistics));
    privacy_ = makeLinkButton(pane::privacyLink(), QString(), TextRole::callout, nullptr);
    privacy_->setObjectName(settingsId::updatesPrivacyLink);
    // The link gets a row of its own so that it can be hidden without leaving an empty row in the
    // card.
    privacyRow_ = leadingRow({privacy_}, statistics);
    statistics->addContent(privacyRow_);
    statistics->addContent(note(pane::resetNote(), settingsId::updatesResetNote, true, statistics));
    addContent(statistics);

    // The switches follow their value however it changes (mouse, keyboard or an assistive tool's
    // toggle action, which emits no click); refresh() sets them without signals.
    connect(automaticChecks_, &QCheckBox::toggled, this, [this](bool on) {
        if (controller_) {
            controller_->preferences()->setAutomaticChecks(on);
        }
    });
    // The button passes only the request on. Its disabled state and the progress bar follow from
    // checkingChanged, through refresh().
    connect(check_, &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->check(true);
        }
    });
    connect(download_, &QPushButton::clicked, this, [this] {
        // The available release is looked up at the time of the click, not remembered from the
        // last refresh, and it has to be tested because it is dereferenced on the next line.
        if (controller_ && controller_->available()) {
            controller_->download(*controller_->available());
        }
    });
    connect(share_, &QCheckBox::toggled, this, [this](bool on) {
        if (controller_) {
            controller_->setSharing(on);
        }
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->resetInstallationID();
        }
    });
    connect(privacy_, &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->openPrivacyPage();
        }
    });

    // These connections are made once, for the controller given at construction. Qt drops them
    // when either end is destroyed, so a pane that outlives its controller simply gets no more
    // updates.
    if (controller_) {
        connect(controller_, &AppUpdateController::checkingChanged, this, &AppUpdatesPrivacyView::refresh);
        connect(controller_, &AppUpdateController::statusChanged, this, &AppUpdatesPrivacyView::refresh);
        connect(controller_, &AppUpdateController::availableChanged, this, &AppUpdatesPrivacyView::refresh);
        // Consent and automatic checks are announced by the preferences, not by the controller, so
        // both objects have to be observed.
        AppUpdatePreferences* preferences = controller_->preferences();
        connect(preferences, &AppUpdatePreferences::automaticChecksChanged, this,
                &AppUpdatesPrivacyView::refresh);
        connect(preferences, &AppUpdatePreferences::consentChanged, this, &AppUpdatesPrivacyView::refresh);
    }
    refresh();
}

// Redraws everything that can change from one new state, whichever signal arrived. It can be
// called at any time after construction and as often as needed, since it only overwrites widget
// properties.
void AppUpdatesPrivacyView::refresh() {
    // Without a controller the pane is disabled and its texts are left as they are. Nothing here
    // enables it again.
    if (!controller_) {
        setEnabled(false);
        return;
    }
    const AppUpdatesPrivacyState state = AppUpdatesPrivacyState::of(*controller_);
    identity_->setText(state.identity);
    // setChecked() emits toggled when the value changes, and the handlers above would write that
    // value back to the preferences or controller. The blockers silence both switches until this
    // function returns, so they must be created before the setChecked() calls.
    const QSignalBlocker quietChecks(automaticChecks_);
    const QSignalBlocker quietShare(share_);
    automaticChecks_->setChecked(state.automaticChecks);
    // Without an update host the switch and the check row disappear, while the status line stays.
    automaticChecks_->setVisible(state.checksOffered);
    checkRow_->setVisible(state.checksOffered);
    check_->setEnabled(state.checkEnabled);
    progress_->setVisible(state.progressVisible);
    status_->setText(state.status);
    // An unset label means there is nothing to download. The button then gets an empty text, but
    // its row is hidden, so that text is not seen.
    downloadRow_->setVisible(state.downloadLabel.has_value());
    download_->setText(state.downloadLabel.value_or(QString()));
    choice_->setText(state.choiceText);
    share_->setChecked(state.sharing);
    reset_->setEnabled(state.resetEnabled);
    // Without an update host there is no page to open: no link rather than one that does nothing.
    privacyRow_->setVisible(state.privacyLinkEnabled);
}

// Passes null for the additional status, so the pane has no extra widget under its status row. The
// caller gets a plain QWidget and needs no knowledge of the pane's class.
QWidget* makeAppUpdatesPrivacyView(AppUpdateController* controller, QWidget* parent) {
    return new AppUpdatesPrivacyView(controller, nullptr, parent);
}
