/*
 * Builds a page from three stacked views, all fed from the one context. They are created without a
 * parent; adding them to the layout makes the page their owner.
 */
#include "ui/Panels/DiagnosticsPage.h"

#include "Drivers/TessarineSession.h"
#include "ui/Kit/ViewContext.h"

#include <QVBoxLayout>

#include "ui/Panels/LoggingPanelView.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/StatisticsGridView.h"
#include "ui/Panels/VirtualChannelsView.h"

DiagnosticsPage::DiagnosticsPage(const ViewContext& context, QWidget* parent)
    : QWidget(parent), snapshot_(new StatisticsGridView(context.session().observer())),
      channels_(new VirtualChannelsView(context.session().observer(), 2)),
      log_(new LoggingPanelView(context)) {
    setObjectName(panelId::diagnosticsPage);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    stack->addWidget(snapshot_);
    stack->addWidget(channels_);
    stack->addWidget(log_);
    // Takes up the spare height, so the views stay together at the top of a tall page.
    stack->addStretch(1);
}
