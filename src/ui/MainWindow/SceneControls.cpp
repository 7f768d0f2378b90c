/*
 * Lays out the devices menu and a check box tied in both directions to the root view's
 * clickable-areas setting.
 */
#include "ui/MainWindow/SceneControls.h"

#include <QCheckBox>
#include <QHBoxLayout>

#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/DevicesMenu.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"

SceneControls::SceneControls(ContentView& root, QWidget* parent) : QWidget(parent) {
    setObjectName(mainWindowId::systemSceneControls);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DevicesMenu(root));
    row->addSpacing(16);
    clickableAreas_ = new QCheckBox(QStringLiteral("Show Clickable Areas"));
    clickableAreas_->setObjectName(mainWindowId::showClickableAreas);
    clickableAreas_->setToolTip(QStringLiteral(
        "Outline available controls with dashed gray lines. Hover or focus highlights one in blue."));
    // Set before the connections below, so that showing the present value does not write it back
    // to the root.
    clickableAreas_->setChecked(root.showsClickableAreas());
    connect(clickableAreas_, &QCheckBox::toggled, &root, &ContentView::setShowClickableAreas);
    // The two connections do not chase each other: setChecked() emits toggled only when the state
    // really changes.
    connect(&root, &ContentView::showClickableAreasChanged, clickableAreas_, &QCheckBox::setChecked);
    row->addWidget(clickableAreas_);
    row->addStretch(1);
}
