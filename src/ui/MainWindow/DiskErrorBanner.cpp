/*
 * Keeps a banner in step with the last disk error in the session's statistics. A statistics
 * change, a drive change and a dismissal all lead to the same recalculation, which derives text
 * and visibility from the current statistics and two remembered values: the error dismissed and
 * the error standing.
 */
#include "ui/MainWindow/DiskErrorBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"
#include "ui/MainWindow/StatusStripPresenter.h"

DiskErrorBanner::DiskErrorBanner(const ViewContext& context, QWidget* parent)
    : QWidget(parent), session_(context.session()) {
    setObjectName(mainWindowId::diskErrorBanner);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 8, 20, 8);
    auto* icon = new QLabel;
    icon->setPixmap(
        MainWindowStyle::symbolPixmap(QStringLiteral("exclamationmark.circle"), 16, TessarinePalette::red()));
    row->addWidget(icon);
    text_ = new QLabel;
    text_->setObjectName(mainWindowId::diskError);
    setTextColour(text_, TessarinePalette::red());
    setTextRole(text_, TextRole::callout);
    text_->setWordWrap(true);
    row->addWidget(text_, 1);
    auto* show = new QPushButton(QStringLiteral("Show Diagnostics"));
    show->setObjectName(mainWindowId::showDiagnostics);
    connect(show, &QPushButton::clicked, this, &DiskErrorBanner::showDiagnosticsRequested);
    row->addWidget(show);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(mainWindowId::dismissDiskError);
    connect(dismiss, &QPushButton::clicked, this, [this] {
        // The error code and its drive are stored as a pair, read at the moment of the click; the
        // recalculation that follows compares against them.
        const TessarineStatistics statistics = session_.observer().statistics();
        dismissed_ =
            StatusStripPresenter::DismissedDiskError{statistics.lastError, statistics.lastErrorDrive};
        update();
    });
    row->addWidget(dismiss);
    connect(&session_.observer(), &HostObserver::statisticsChanged, this, &DiskErrorBanner::update);
    connect(&session_.observer(), &HostObserver::drivesChanged, this, &DiskErrorBanner::update);
    // Sets the text and visibility for an error that already stands when the banner is built,
    // before a signal arrives.
    update();
}

// Hides QWidget::update() by name: inside this class a plain update() recalculates the banner and
// does not schedule a repaint.
void DiskErrorBanner::update() {
    const TessarineStatistics statistics = session_.observer().statistics();
    if (!statistics.lastErrorStands) {
        dismissed_.reset(); // the same error happening again shows again
    }
    // The previous value goes back in so that the cause recorded earlier can be carried over; this
    // runs while the banner is hidden too.
    standing_ = StatusStripPresenter::standingDiskError(
        standing_, statistics,
        StatusStripPresenter::failedDrive(statistics.lastErrorDrive, session_.drives()));
    const auto text =
        standing_ ? StatusStripPresenter::diskErrorText(statistics, standing_->held) : std::nullopt;
    text_->setText(text.value_or(QString()));
    // Needs both a text and an error that was not dismissed; without a text the banner hides
    // whatever was dismissed.
    setVisible(text && StatusStripPresenter::diskErrorShown(statistics, dismissed_));
}
