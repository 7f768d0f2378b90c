#include "ui/MainWindow/StatusStrip.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/MainWindow/MainWindowStyle.h"
#include "ui/MainWindow/SessionObserver.h"
#include "ui/MainWindow/StatusStripPresenter.h"

StatusStrip::StatusStrip(SessionObserver& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("tessarine-status-strip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    auto* icon = new QLabel;
    icon->setPixmap(
        MainWindowStyle::symbolPixmap(QStringLiteral("externaldrive"), 14, MainWindowStyle::secondary()));
    row->addWidget(icon);
    disks_ = new QLabel;
    disks_->setObjectName(QStringLiteral("tessarine-disk-count"));
    counters_ = new QLabel;
    counters_->setObjectName(QStringLiteral("tessarine-counters"));
    QFont digits = MainWindowStyle::font(11, QFont::Normal);
    for (QLabel* label : {disks_, counters_}) {
        label->setFont(digits);
        label->setStyleSheet(MainWindowStyle::secondaryTextSheet());
    }
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    counters_->setFont(digits);
    row->addWidget(disks_);
    row->addStretch(1);
    row->addWidget(counters_);
    connect(&session_.host(), &HostObserver::drivesChanged, this, &StatusStrip::update);
    connect(&session_.host(), &HostObserver::statisticsChanged, this, &StatusStrip::update);
    update();
}

void StatusStrip::update() {
    const TessarineStatistics statistics = session_.host().statistics();
    disks_->setText(
        StatusStripPresenter::diskCountText(static_cast<qsizetype>(session_.host().drives().size())));
    counters_->setText(StatusStripPresenter::countersText(statistics.readCount, statistics.writeCount));
}
