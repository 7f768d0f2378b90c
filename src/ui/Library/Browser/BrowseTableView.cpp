#include "ui/Library/Browser/BrowseTableView.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/OffThread.h"
#include "ui/Kit/ElidedLines.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/LibraryBrowseRowsModel.h"
#include "ui/Library/Browser/PersonalBadge.h"

namespace {

constexpr int badgeGap = 6;

// The room the name has in a title cell of `width`: the cell's text margins, and the badge after the
// name of a personal title.
qreal nameRoom(int width, bool personal, const QWidget* view) {
    QStyle* style = view ? view->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    qreal room = width - 2 * margin;
    if (personal) {
        const QFont badgeFont = roleFont(TextRole::caption, textScale(view));
        room -= std::ceil(personalBadge::size(badgeFont).width()) + badgeGap;
    }
    return std::max<qreal>(1, room);
}

// How many lines a name takes in `room`: 1, or 2 when one does not hold it. Safe on any thread.
int nameLines(const QString& name, const QFont& font, qreal room) {
    if (QFontMetricsF(font).horizontalAdvance(name) <= room) {
        return 1; // the common case, without laying the text out
    }
    return static_cast<int>(std::max<qsizetype>(1, elidedLines(name, font, room, 2).size()));
}

// The title cell: the name in up to two lines (as many as the row's height holds), the last one elided,
// and the personal badge after it for a personal title.
class TitleDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The cell's background as the style draws it, then the name and the badge after it.
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString name = cell.text;
        cell.text.clear();
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

        const bool personal = index.data(LibraryBrowseRowsModel::personalRole).toBool();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
        const QFontMetrics metrics(cell.font);
        const int fitting = std::clamp((option.rect.height() - 8) / std::max(1, metrics.lineSpacing()), 1, 2);
        const QStringList lines =
            elidedLines(name, cell.font, nameRoom(option.rect.width(), personal, view), fitting);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(cell.font);
        painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const int blockHeight = static_cast<int>(lines.size()) * metrics.lineSpacing();
        int y = textRect.top() + (textRect.height() - blockHeight) / 2;
        for (const QString& line : lines) {
            painter->drawText(QPoint(textRect.left(), y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
        if (personal) {
            const QFont badgeFont = roleFont(TextRole::caption, textScale(view));
            const QSizeF badge = personalBadge::size(badgeFont);
            const QString last = lines.isEmpty() ? QString() : lines.last();
            const int lastTop = y - metrics.lineSpacing();
            const QColor ink =
                selected ? cell.palette.color(QPalette::HighlightedText) : TessarinePalette::secondary();
            const QPointF at(textRect.left() + metrics.horizontalAdvance(last) + badgeGap,
                             lastTop + (metrics.height() - badge.height()) / 2 + 1);
            painter->setRenderHint(QPainter::Antialiasing);
            personalBadge::paint(*painter, at, badgeFont, ink);
        }
        painter->restore();
    }
};

} // namespace

BrowseTableView::BrowseTableView(LibraryBrowseRowsModel* rows, QWidget* parent)
    : QTableView(parent), rows_(rows) {
    setObjectName(QStringLiteral("library-table"));
    setAccessibleName(QStringLiteral("Software titles"));
    setModel(rows_);
    setItemDelegateForColumn(LibraryBrowseRowsModel::title, new TitleDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(55);
    header->setSectionResizeMode(LibraryBrowseRowsModel::title, QHeaderView::Stretch);
    header->setSectionResizeMode(LibraryBrowseRowsModel::format, QHeaderView::Interactive);
    header->setSectionResizeMode(LibraryBrowseRowsModel::size, QHeaderView::Fixed);
    header->resizeSection(LibraryBrowseRowsModel::format, 95);
    setTextRole(this, TextRole::body);
    applyRowHeight();
    // A name that does not fit its cell takes a second line: the rows are measured again when the rows
    // or the title column's width change.
    connect(rows_, &QAbstractItemModel::modelReset, this, &BrowseTableView::scheduleRowHeights);
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section == LibraryBrowseRowsModel::title) {
            scheduleRowHeights();
        }
    });
    scheduleRowHeights();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (showing_) {
            return;
        }
        const QModelIndexList chosen = selectionModel()->selectedRows();
        if (chosen.isEmpty()) {
            emit picked(std::nullopt);
        } else {
            emit picked(rows_->row(chosen.front().row()).id());
        }
    });
}

void BrowseTableView::showSelection(const std::optional<std::string>& id) {
    const int row = id ? rows_->indexOf(*id) : -1;
    const QModelIndexList current = selectionModel()->selectedRows();
    if ((row < 0 && current.isEmpty()) || (row >= 0 && current.size() == 1 && current.front().row() == row)) {
        return;
    }
    showing_ = true;
    if (row < 0) {
        selectionModel()->clearSelection();
    } else {
        selectionModel()->select(rows_->index(row, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    showing_ = false;
}

void BrowseTableView::applyRowHeight() {
    const QFontMetrics metrics(font());
    verticalHeader()->setDefaultSectionSize(metrics.height() + 8);
    // The size column is 55 wide, or as wide as a size such as "888.8 KB" needs in this font.
    const int sizeWidth = std::max(55, metrics.horizontalAdvance(QStringLiteral("888.8 KB")) + 14);
    horizontalHeader()->resizeSection(LibraryBrowseRowsModel::size, sizeWidth);
}

void BrowseTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyRowHeight();
        scheduleRowHeights();
    }
}

void BrowseTableView::scheduleRowHeights() {
    ++measuring_; // lines measured before this change are not set
    if (heightsPending_) {
        return;
    }
    heightsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        heightsPending_ = false;
        applyRowHeights();
    });
}

int BrowseTableView::titleLines(int row) const {
    const QModelIndex index = rows_->index(row, LibraryBrowseRowsModel::title);
    const qreal room = nameRoom(columnWidth(LibraryBrowseRowsModel::title),
                                index.data(LibraryBrowseRowsModel::personalRole).toBool(), this);
    return nameLines(index.data(Qt::DisplayRole).toString(), font(), room);
}

void BrowseTableView::applyRowHeights() {
    // Every name is measured on a worker: thousands of names take tens of milliseconds to shape, and
    // this is the thread that serves the guest. The heights are set when the lines come back, unless
    // the rows, the width or the font changed meanwhile (another measuring is then under way).
    const int measuring = measuring_; // counted up by the change that asked for this measuring
    const int width = columnWidth(LibraryBrowseRowsModel::title);
    platform::deliver(
        this,
        platform::offThread(platform::WorkPool::compute(),
                            [rows = rows_->sharedRows(), font = font(), room = nameRoom(width, false, this),
                             personalRoom = nameRoom(width, true, this)] {
                                std::vector<std::uint8_t> lines;
                                lines.reserve(rows->size());
                                for (const library::LibraryBrowseRow& row : *rows) {
                                    lines.push_back(static_cast<std::uint8_t>(
                                        nameLines(QString::fromStdString(row.name()), font,
                                                  row.isPersonal() ? personalRoom : room)));
                                }
                                return lines;
                            }),
        [this, measuring](common::Outcome<std::vector<std::uint8_t>> lines) {
            if (measuring == measuring_ && lines.ok() &&
                lines.value().size() == static_cast<std::size_t>(rows_->rowCount())) {
                setRowHeights(lines.value());
            }
        });
}

void BrowseTableView::setRowHeights(const std::vector<std::uint8_t>& lines) {
    const int single = verticalHeader()->defaultSectionSize();
    const int twoLines = fontMetrics().lineSpacing() * 2 + 8;
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const int wanted = lines[static_cast<std::size_t>(row)] > 1 ? twoLines : single;
        if (rowHeight(row) != wanted) {
            setRowHeight(row, wanted);
        }
    }
}

void BrowseTableView::focusInEvent(QFocusEvent* event) {
    // Taking the focus selects nothing: the first row only becomes current, so that the keys move from it.
    if (!currentIndex().isValid() && rows_->rowCount() > 0) {
        selectionModel()->setCurrentIndex(rows_->index(0, 0), QItemSelectionModel::NoUpdate);
    }
    QTableView::focusInEvent(event);
}
