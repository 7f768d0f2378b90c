#include "ui/MainWindow/ConnectionSheet.h"

#include "ui/MainWindow/MainWindowIdentifiers.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ConnectionSheet::ConnectionSheet(const ViewContext& context,
                                 ConnectionPanelView::ChangeTransport changeTransport,
                                 ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent)
    : QDialog(parent) {
    setObjectName(mainWindowId::connectionSheet);
    setWindowTitle(QStringLiteral("Connection"));
    setWindowModality(Qt::WindowModal);
    // 620 wide at normal size; larger text widens the sheet instead of clipping its fields.
    setMinimumWidth(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // At a large text size the card can be taller than the screen: it scrolls rather than squeezing
    // its menus and fields.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new ConnectionPanelView(context, std::move(changeTransport), selections, ports));
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    column->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(mainWindowId::connectionDone);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    column->addLayout(row);
}
