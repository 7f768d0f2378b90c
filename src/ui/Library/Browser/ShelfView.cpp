/*
 * Shows the model's rows as cards while keeping widgets only for those near the visible area.
 * `rebuild` turns the rows into a flat order and a layout, after a model reset, a resize or a font
 * or style change; `placeCards` then gives the wanted flat indices a card, and scrolling runs this
 * second step alone. Cards move between `shown_`, keyed by flat index, and the hidden `spare_`;
 * `bindCard` gives a reused one its row, selection, favorite state and artwork source. A click
 * comes out as `chosen` and does not change the selection here.
 */
#include "ui/Library/Browser/ShelfView.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/LibraryBrowseRowsModel.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"
#include "ui/Library/Browser/ShelfCard.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"

ShelfView::ShelfView(LibraryBrowseRowsModel* rows, QWidget* parent)
    : QAbstractScrollArea(parent), rows_(rows) {
    setObjectName(QStringLiteral("library-shelf"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Being permanent, the bar does not change the viewport's width when the content grows past
    // one screen, so the number of columns does not depend on it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(24);
    const char* titles[2] = {"Personal Library", "Catalog"};
    const char* symbols[2] = {"lock.fill", "books.vertical"};
    const char* names[2] = {"library-shelf-personal-heading", "library-shelf-catalog-heading"};
    for (int i = 0; i < 2; ++i) {
        headings_[i] =
            new SymbolLabel(QString::fromLatin1(titles[i]), QString::fromLatin1(symbols[i]), viewport());
        headings_[i]->setObjectName(QString::fromLatin1(names[i]));
        headings_[i]->setSecondaryStyle(true);
        headings_[i]->setAccessibleName(QString::fromLatin1(titles[i]));
        setTextRole(headings_[i], TextRole::headline);
        headings_[i]->hide();
    }
    connect(rows_, &QAbstractItemModel::modelReset, this, &ShelfView::rebuild);
    rebuild();
}

void ShelfView::setSelection(const std::optional<std::string>& selection) {
    if (selection == selection_) {
        return;
    }
    selection_ = selection;
    // Only cards in use are told; a spare one gets the current selection when `bindCard` runs for
    // it.
    for (const auto& [item, card] : shown_) {
        card->setSelected(selection_ && card->rowID() == *selection_);
    }
}

void ShelfView::setFavorites(const std::set<std::string>& favorites) {
    if (favorites == favorites_) {
        return;
    }
    favorites_ = favorites;
    for (const auto& [item, card] : shown_) {
        card->setFavorite(favorites_.count(card->rowID()) > 0);
    }
}

void ShelfView::setArtworkSource(std::shared_ptr<const ArtworkSource> source) {
    if (source == source_) {
        return;
    }
    source_ = std::move(source);
    for (const auto& [item, card] : shown_) {
        bindCard(card, item);
    }
}

std::vector<ShelfCard*> ShelfView::cards() const {
    std::vector<ShelfCard*> cards;
    for (const auto& [item, card] : shown_) {
        cards.push_back(card);
    }
    return cards;
}

// Finds a card only while its row is within the band `placeCards` keeps; for a row scrolled
// further away the result is null although the model has it.
ShelfCard* ShelfView::cardFor(const std::string& id) const {
    for (const auto& [item, card] : shown_) {
        if (card->rowID() == id) {
            return card;
        }
    }
    return nullptr;
}

SymbolLabel* ShelfView::heading(std::size_t section) const {
    return section < 2 ? headings_[section] : nullptr;
}

void ShelfView::rebuild() {
    const libraryBrowser::ShelfSections sections = libraryBrowser::shelfSections(rows_->rows());
    headed_ = !sections.personal.empty() && !sections.catalog.empty();
    // `order_` maps a flat index to a model row. For the rows personal, catalog, personal it
    // becomes 0, 2, 1 with counts 2 and 1; with one kind alone the model's order is kept and no
    // heading is shown.
    order_.clear();
    order_.reserve(rows_->rows().size());
    std::vector<std::size_t> counts;
    if (headed_) {
        order_.insert(order_.end(), sections.personal.begin(), sections.personal.end());
        order_.insert(order_.end(), sections.catalog.begin(), sections.catalog.end());
        counts = {sections.personal.size(), sections.catalog.size()};
    } else {
        for (std::size_t i = 0; i < rows_->rows().size(); ++i) {
            order_.push_back(i);
        }
        counts = {order_.size()};
    }
    layout_.emplace(viewport()->width(), ShelfCard::cardHeight(this), headings_[0]->sizeHint().height(),
                    counts, headed_);
    // Every card is bound again: the rows behind the flat indices changed.
    for (const auto& [item, card] : shown_) {
        card->hide();
        spare_.push_back(card);
    }
    // The keys are flat indices of the old order, so the map has to be empty before the range is
    // set: a clamped scroll value already calls `placeCards` through `scrollContentsBy`.
    shown_.clear();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(
        0, std::max(0, static_cast<int>(std::ceil(layout_->height())) - viewport()->height()));
    // Called in any case, as an unchanged scroll value triggers nothing.
    placeCards();
}

ShelfCard* ShelfView::takeCard(const std::string& id) {
    // A card that showed this row before keeps its artwork: nothing is loaded again.
    for (auto card = spare_.begin(); card != spare_.end(); ++card) {
        if ((*card)->rowID() == id) {
            ShelfCard* found = *card;
            spare_.erase(card);
            return found;
        }
    }
    if (!spare_.empty()) {
        ShelfCard* card = spare_.back();
        spare_.pop_back();
        return card;
    }
    auto* card = new ShelfCard(viewport());
    // Connected once per card and reading the id at the time of the click, so a reused card
    // reports the row it shows now.
    connect(card, &QAbstractButton::clicked, this,
            [this, card] { emit chosen(QString::fromStdString(card->rowID())); });
    return card;
}

void ShelfView::bindCard(ShelfCard* card, std::size_t item) {
    const library::LibraryBrowseRow& row = rows_->row(static_cast<int>(order_[item]));
    card->bind(row, selection_ && row.id() == *selection_, favorites_.count(row.id()) > 0, source_);
}

void ShelfView::placeCards() {
    if (!layout_) {
        return;
    }
    // With a viewport 600 high scrolled to 1000, cards that meet the band from 700 to 1900 get
    // widgets.
    const double top = verticalScrollBar()->value();
    const double height = viewport()->height();
    // Half a screen around the visible area is kept, so that a short scroll back finds its cards.
    const std::vector<std::size_t> wanted = layout_->cardsBetween(top - height / 2, top + height * 1.5);
    // Cards still wanted move to `kept`; what remains in `shown_` has left the band and becomes
    // spare before new cards are taken, so the same pass can reuse it.
    std::map<std::size_t, ShelfCard*> kept;
    for (std::size_t item : wanted) {
        auto found = shown_.find(item);
        if (found != shown_.end()) {
            kept.emplace(item, found->second);
            shown_.erase(found);
        }
    }
    for (const auto& [item, card] : shown_) {
        card->hide();
        spare_.push_back(card);
    }
    shown_ = std::move(kept);
    bool taken = false;
    for (std::size_t item : wanted) {
        ShelfCard* card = nullptr;
        auto found = shown_.find(item);
        if (found == shown_.end()) {
            card = takeCard(rows_->row(static_cast<int>(order_[item])).id());
            bindCard(card, item);
            shown_.emplace(item, card);
            taken = true;
        } else {
            card = found->second;
        }
        // Layout coordinates start at the content's top; subtracting the scroll value gives
        // viewport coordinates.
        const QRectF rect = layout_->cardRect(item).translated(0, -top);
        card->setGeometry(rect.toAlignedRect());
        card->show();
    }
    if (taken) {
        // Tab goes from the shelf through its cards in shelf order, wherever in the focus chain a card
        // was made or last used.
        QWidget* previous = this;
        for (const auto& [item, card] : shown_) {
            QWidget::setTabOrder(previous, card);
            previous = card;
        }
    }
    // Cards that are not needed any more go, beyond a small reserve.
    while (spare_.size() > 8) {
        delete spare_.back();
        spare_.pop_back();
    }
    for (std::size_t section = 0; section < 2; ++section) {
        const QRectF rect = layout_->headingRect(section);
        headings_[section]->setVisible(headed_ && !rect.isEmpty());
        if (headed_) {
            headings_[section]->setGeometry(rect.translated(0, -top).toAlignedRect());
        }
    }
}

void ShelfView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Read before `rebuild`, which replaces the layout and may clamp the scroll value. If the
    // height goes from 4000 to 3000, a top of 1000 becomes 750.
    const double previousTop = verticalScrollBar()->value();
    const double previousHeight = layout_ ? layout_->height() : 0;
    rebuild();
    // The same part of the shelf stays in view when the width changes the number of columns.
    if (previousHeight > 0 && layout_->height() > 0) {
        verticalScrollBar()->setValue(static_cast<int>(previousTop * layout_->height() / previousHeight));
    }
}

// The deltas are ignored because `placeCards` positions the cards from the bar's absolute value.
void ShelfView::scrollContentsBy(int, int) {
    placeCards();
}

void ShelfView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Both can change the card and heading heights the layout was built with.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        rebuild();
    }
}

bool ShelfView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The shelf's faint backdrop: the primary colour at 1.8 % over the window.
        QPainter painter(viewport());
        const QColor window = palette().color(QPalette::Window);
        painter.fillRect(viewport()->rect(),
                         TessarinePalette::composite(
                             TessarinePalette::withOpacity(TessarinePalette::primary(), 0.018), window));
        // The paint event ends here; cards and headings are child widgets and paint themselves on
        // top. Other events go to the base class, which turns a viewport resize into
        // `resizeEvent`.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}
