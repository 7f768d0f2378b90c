#include "ui/MainWindow/DiskErrorBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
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
    tsFont(text_, 12, QFont::Normal);
    row->addWidget(text_);
    row->addStretch(1);
    auto* show = new QPushButton(QStringLiteral("Show Diagnostics"));
    show->setObjectName(mainWindowId::showDiagnostics);
    connect(show, &QPushButton::clicked, this, &DiskErrorBanner::showDiagnosticsRequested);
    row->addWidget(show);
    connect(&session_.host(), &HostObserver::statisticsChanged, this, &DiskErrorBanner::update);
    update();
}

void DiskErrorBanner::update() {
    const auto text = StatusStripPresenter::diskErrorText(session_.host().statistics().lastError);
    text_->setText(text.value_or(QString()));
    setVisible(text.has_value());
}
