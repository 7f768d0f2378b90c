#include "ui/MainWindow/ConnectionSheet.h"

#include "ui/Kit/TextRoles.h"

#include "ui/MainWindow/MainWindowIdentifiers.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

int connectionCardHeight(int cardHeight, int screenHeight, int chrome) {
    return std::min(cardHeight, std::max(200, screenHeight - chrome));
}

ConnectionSheet::ConnectionSheet(const ViewContext& context,
                                 ConnectionPanelView::ChangeTransport changeTransport,
                                 ConnectionSelections& selections, SerialPortWatcher& ports, QWidget* parent)
    : QDialog(parent) {
    setObjectName(mainWindowId::connectionSheet);
    // Texts and buttons the views below leave to the window (platform buttons, fields) are body text
    // and follow the text size with it.
    setTextRole(this, TextRole::body);
    setWindowTitle(QStringLiteral("Connection"));
    setWindowModality(Qt::WindowModal);
    // 620 wide at normal size; larger text widens the sheet instead of clipping its fields.
    setMinimumWidth(620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // At a large text size the card can be taller than the screen: it scrolls rather than squeezing
    // its menus and fields.
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    card_ = new ConnectionPanelView(context, std::move(changeTransport), selections, ports);
    scroll_->setWidget(card_);
    card_->installEventFilter(this);
    scroll_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    column->addWidget(scroll_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName(mainWindowId::connectionDone);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done_);
    column->addLayout(row);
}

void ConnectionSheet::showEvent(QShowEvent* event) {
    fitCard();
    QDialog::showEvent(event);
}

bool ConnectionSheet::eventFilter(QObject* watched, QEvent* event) {
    // The card lays itself out anew (another transport's controls, a new text size, a status that
    // wraps): the sheet follows once the layout has settled.
    if (watched == card_ && event->type() == QEvent::LayoutRequest) {
        QMetaObject::invokeMethod(this, &ConnectionSheet::fitCard, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void ConnectionSheet::fitCard() {
    // A scroll area asks for a few hundred pixels whatever it holds, which would make the card
    // scroll on any screen: it asks for the whole card at the width it is shown at, up to what the
    // screen leaves for it (the margins, the spacing, the Done row and room for the window's frame).
    const QMargins margins = layout()->contentsMargins();
    const int width = std::max(isVisible() ? scroll_->width() : 0,
                               std::max(minimumWidth(), layout()->minimumSize().width()) - margins.left() -
                                   margins.right());
    const int cardHeight =
        card_->hasHeightForWidth() ? card_->heightForWidth(width) : card_->sizeHint().height();
    const QScreen* const shown = parentWidget() ? parentWidget()->screen() : screen();
    const int chrome = margins.top() + margins.bottom() + 16 + done_->sizeHint().height() + 80;
    const int screenHeight = shown ? shown->availableGeometry().height() : cardHeight + chrome;
    const int height =
        connectionCardHeight(std::max(cardHeight, card_->minimumSizeHint().height()), screenHeight, chrome);
    if (scroll_->minimumHeight() == height) {
        return;
    }
    scroll_->setMinimumHeight(height);
    if (isVisible()) {
        resize(width + margins.left() + margins.right(), sizeHint().height());
    }
}
