/*
 * Builds a single row with a drive symbol and the disk count at the left and the read and write
 * counters at the right. Drive and statistics signals from the session's observer both go to one
 * frame pacer, whose callback is refresh. That method reads the session anew and has the presenter
 * word both labels, so no value travels with a signal.
 */
#include "ui/MainWindow/StatusStrip.h"

#include <QHBoxLayout>
#include <QLabel>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"
#include "ui/MainWindow/StatusStripPresenter.h"

StatusStrip::StatusStrip(const ViewContext& context, QWidget* parent)
    : QWidget(parent), session_(context.session()), refreshes_(new FramePacer(this, [this] { refresh(); })) {
    setObjectName(mainWindowId::statusStrip);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    auto* icon = new SymbolImage(QStringLiteral("externaldrive"));
    icon->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(icon);
    disks_ = new SteadyLabel;
    disks_->setObjectName(mainWindowId::diskCount);
    counters_ = new SteadyLabel;
    counters_->setObjectName(mainWindowId::counters);
    counters_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* label : {disks_, counters_}) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    setTextRole(disks_, TextRole::subheadline);
    setTextRole(counters_, TextRole::subheadline, FontDesign::monospaced);
    row->addWidget(disks_);
    row->addStretch(1);
    row->addWidget(counters_);
    connect(&session_.observer(), &HostObserver::drivesChanged, refreshes_, &FramePacer::changed);
    connect(&session_.observer(), &HostObserver::statisticsChanged, refreshes_, &FramePacer::changed);
    // Both labels are created without text, so this first call fills them before a signal arrives.
    // It has to come after they exist, because refresh writes to them unchecked.
    refresh();
}

void StatusStrip::refresh() {
    // One copy of the statistics serves both counters, so the two numbers shown together come from
    // the same reading.
    const TessarineStatistics statistics = session_.observer().statistics();
    disks_->setText(StatusStripPresenter::diskCountText(static_cast<qsizetype>(session_.drives().size())));
    counters_->setText(StatusStripPresenter::countersText(statistics.readCount, statistics.writeCount));
}
