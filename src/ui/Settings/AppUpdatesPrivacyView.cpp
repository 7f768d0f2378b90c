#include "ui/Settings/AppUpdatesPrivacyView.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/Kit/TextRoles.h"
#include "ui/Settings/AppUpdatesPrivacyPresenter.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "updates/AppUpdateController.h"

namespace pane = updates::pane;

namespace {
QLabel* note(const QString& text, const QString& name, bool caption, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText); // the secondary text colour
    setTextRole(label, caption ? TextRole::footnote : TextRole::callout);
    return label;
}
} // namespace

AppUpdatesPrivacyView::AppUpdatesPrivacyView(AppUpdateController* controller, QWidget* additionalStatus,
                                             QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(settingsId::updatesPane);
    setMinimumSize(500, 360);
    // Every text of the pane (group titles, switches, buttons, the status) follows the text size.
    setTextRole(this, TextRole::body);
    auto* layout = new QVBoxLayout(this);

    auto* updates = new QGroupBox(pane::softwareUpdatesHeader(), this);
    updates->setObjectName(settingsId::updatesSoftwareSection);
    auto* updatesLayout = new QFormLayout(updates);
    updatesLayout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    identity_ = new QLabel(updates);
    identity_->setObjectName(settingsId::updatesIdentity);
    identity_->setTextFormat(Qt::PlainText);
    updatesLayout->addRow(identity_);
    automaticChecks_ = new QCheckBox(pane::automaticChecksLabel(), updates);
    automaticChecks_->setObjectName(settingsId::updatesAutomaticChecks);
    updatesLayout->addRow(automaticChecks_);
    auto* checkRow = new QHBoxLayout;
    check_ = new QPushButton(pane::checkButton(), updates);
    check_->setObjectName(settingsId::updatesCheckNow);
    progress_ = new QProgressBar(updates);
    progress_->setObjectName(settingsId::updatesProgress);
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(72, 12);
    checkRow->addWidget(check_, 0, Qt::AlignVCenter);
    checkRow->addWidget(progress_, 0, Qt::AlignVCenter);
    checkRow->addStretch();
    updatesLayout->addRow(checkRow);
    status_ = new QLabel(updates);
    status_->setObjectName(settingsId::updatesStatus);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    updatesLayout->addRow(pane::statusLabel(), status_);
    if (additionalStatus) {
        additionalStatus->setParent(updates);
        updatesLayout->addRow(additionalStatus);
    }
    download_ = new QPushButton(updates);
    download_->setObjectName(settingsId::updatesDownload);
    download_->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto* downloadRow = new QHBoxLayout;
    downloadRow->addWidget(download_);
    downloadRow->addStretch();
    updatesLayout->addRow(downloadRow);
    layout->addWidget(updates);

    auto* statistics = new QGroupBox(pane::optionalStatisticsHeader(), this);
    statistics->setObjectName(settingsId::updatesStatisticsSection);
    auto* statisticsLayout = new QVBoxLayout(statistics);
    share_ = new QCheckBox(pane::shareLabel(), statistics);
    share_->setObjectName(settingsId::updatesShare);
    statisticsLayout->addWidget(share_);
    statisticsLayout->addWidget(
        note(pane::sharedDetailsText(), settingsId::updatesSharedDetails, false, statistics));
    statisticsLayout->addWidget(note(pane::choiceText(), settingsId::updatesChoiceNote, false, statistics));
    reset_ = new QPushButton(pane::resetButton(), statistics);
    reset_->setObjectName(settingsId::updatesResetId);
    reset_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    statisticsLayout->addWidget(reset_, 0, Qt::AlignLeft);
    privacy_ = new QLabel(statistics);
    privacy_->setObjectName(settingsId::updatesPrivacyLink);
    privacy_->setTextFormat(Qt::RichText);
    privacy_->setText(QStringLiteral("<a href=\"privacy\">") + pane::privacyLink().toHtmlEscaped() +
                      QStringLiteral("</a>"));
    privacy_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    statisticsLayout->addWidget(privacy_);
    statisticsLayout->addWidget(note(pane::resetNote(), settingsId::updatesResetNote, true, statistics));
    layout->addWidget(statistics);
    layout->addStretch();

    // The switches follow their value however it changes (mouse, keyboard or an assistive tool's
    // toggle action, which emits no click); refresh() sets them without signals.
    connect(automaticChecks_, &QCheckBox::toggled, this, [this](bool on) {
        if (controller_) {
            controller_->preferences()->setAutomaticChecks(on);
        }
    });
    connect(check_, &QPushButton::clicked, this, [this] {
        if (controller_) {
            controller_->check(true);
        }
    });
    connect(download_, &QPushButton::clicked, this, [this] {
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
    connect(privacy_, &QLabel::linkActivated, this, [this] {
        if (controller_) {
            controller_->openPrivacyPage();
        }
    });

    if (controller_) {
        connect(controller_, &AppUpdateController::checkingChanged, this, &AppUpdatesPrivacyView::refresh);
        connect(controller_, &AppUpdateController::statusChanged, this, &AppUpdatesPrivacyView::refresh);
        connect(controller_, &AppUpdateController::availableChanged, this, &AppUpdatesPrivacyView::refresh);
        AppUpdatePreferences* preferences = controller_->preferences();
        connect(preferences, &AppUpdatePreferences::automaticChecksChanged, this,
                &AppUpdatesPrivacyView::refresh);
        connect(preferences, &AppUpdatePreferences::consentChanged, this, &AppUpdatesPrivacyView::refresh);
    }
    refresh();
}

void AppUpdatesPrivacyView::refresh() {
    if (!controller_) {
        setEnabled(false);
        return;
    }
    const AppUpdatesPrivacyState state = AppUpdatesPrivacyState::of(*controller_);
    identity_->setText(state.identity);
    const QSignalBlocker quietChecks(automaticChecks_);
    const QSignalBlocker quietShare(share_);
    automaticChecks_->setChecked(state.automaticChecks);
    automaticChecks_->setVisible(state.checksOffered);
    check_->setVisible(state.checksOffered);
    check_->setEnabled(state.checkEnabled);
    progress_->setVisible(state.progressVisible);
    status_->setText(state.status);
    download_->setVisible(state.downloadLabel.has_value());
    download_->setText(state.downloadLabel.value_or(QString()));
    share_->setChecked(state.sharing);
    reset_->setEnabled(state.resetEnabled);
    privacy_->setEnabled(state.privacyLinkEnabled);
}

QWidget* makeAppUpdatesPrivacyView(AppUpdateController* controller, QWidget* parent) {
    return new AppUpdatesPrivacyView(controller, nullptr, parent);
}
