#include "ui/MainWindow/ConnectionSheet.h"

#include "ui/MainWindow/MainWindowIdentifiers.h"
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionSheet::ConnectionSheet(const ViewContext& context,
                                 ConnectionPanelView::ChangeTransport changeTransport,
                                 ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent)
    : QDialog(parent) {
    setObjectName(mainWindowId::connectionSheet);
    setWindowTitle(QStringLiteral("Connection"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(new ConnectionPanelView(context, std::move(changeTransport), selections, ports));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(mainWindowId::connectionDone);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    column->addLayout(row);
    column->addStretch(1);
}
