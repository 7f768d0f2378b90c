/*
 * Keeps the entries twice, as last received and as displayed, and produces cell texts, fonts and
 * icons from the displayed list. setListing() and sort() both end in reload(), which sorts a copy
 * of the received list, swaps it in under a model reset and then emits rowsReloaded(). The column
 * titles serve as keys throughout: widths, texts and the sort order are all chosen by comparing
 * them.
 */
#include "ui/Editor/DiskEditorFileTableModel.h"

#include "editor/DiskEditorByteCount.h"

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QPalette>

#include <algorithm>

// The titles are compared as text elsewhere in the class, so a changed title needs the same change
// in the width, text, sort and font code.
QStringList DiskEditorFileTableModel::columns(bool os9) {
    if (os9)
        return {QStringLiteral("Name"),       QStringLiteral("Size"),  QStringLiteral("Type"),
                QStringLiteral("Attributes"), QStringLiteral("Owner"), QStringLiteral("Modified")};
    return {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("File Type"),
            QStringLiteral("Encoding")};
}

namespace {

int normalColumnWidth(const QString& column, bool os9) {
    if (column == QLatin1String("Name"))
        return os9 ? 250 : 290;
    if (column == QLatin1String("Size"))
        return os9 ? 95 : 110;
    if (column == QLatin1String("Type"))
        return 120;
    if (column == QLatin1String("File Type"))
        return 200;
    if (column == QLatin1String("Attributes"))
        return 110;
    if (column == QLatin1String("Encoding"))
        return 120;
    if (column == QLatin1String("Owner"))
        return 80;
    // Reached by "Modified" and by any title not named above.
    return 150;
}

} // namespace

int DiskEditorFileTableModel::columnWidth(const QString& column, bool os9, double scale) {
    return scaledPointSize(normalColumnWidth(column, os9), scale);
}

QString DiskEditorFileTableModel::widestText(const QString& column) {
    if (column == QLatin1String("Attributes"))
        return QStringLiteral("d s r w e pr pw pe");
    if (column == QLatin1String("Owner"))
        return QStringLiteral("255.255");
    return QString();
}

int DiskEditorFileTableModel::fittedColumnWidth(const QString& column, bool os9, double scale,
                                                int widestTextAdvance) {
    // The cell's text has a few pixels of margin on each side, and the column a divider.
    constexpr int cellPadding = 14;
    const int width = columnWidth(column, os9, scale);
    // For "Owner" at scale 1.0, provided scaling leaves 80 as it is, a text of 60 pixels needs 74
    // and the column stays at 80, while a text of 90 pixels widens it to 104.
    return widestTextAdvance > 0 ? std::max(width, widestTextAdvance + cellPadding) : width;
}

QFont DiskEditorFileTableModel::sizeFont(double scale) {
    return roleFont(TextRole::body, scale, FontDesign::monospaced);
}

void DiskEditorFileTableModel::setTextScale(double scale) {
    const QFont font = sizeFont(scale);
    // An unchanged font needs no repaint.
    if (font == sizeFont_)
        return;
    sizeFont_ = font;
    // "Size" is looked up by title, so its position may change freely. Only that column is
    // announced as changed, and an empty list is skipped because it has no last row to name.
    const int size = int(columns(os9()).indexOf(QStringLiteral("Size")));
    if (!rows_.isEmpty())
        emit dataChanged(index(0, size), index(int(rows_.size()) - 1, size), {Qt::FontRole});
}

QString DiskEditorFileTableModel::cellText(const DiskEditorEntry& entry, const QString& column) {
    if (column == QLatin1String("Name"))
        return entry.name;
    if (column == QLatin1String("Size"))
        return entry.directory ? QStringLiteral("—") : diskEditorByteCount(entry.size);
    if (column == QLatin1String("Type") || column == QLatin1String("File Type"))
        return entry.type;
    if (column == QLatin1String("Encoding"))
        return entry.encoding;
    if (column == QLatin1String("Attributes"))
        return entry.attributes;
    // The group comes first: group 0 and owner 3 give "0.3".
    if (column == QLatin1String("Owner"))
        return QStringLiteral("%1.%2").arg(entry.group).arg(entry.owner);
    if (column == QLatin1String("Modified")) {
        // A time of zero or less counts as not set and shows a dash.
        if (!(entry.modified > 0))
            return QStringLiteral("—");
        // The stored time is in seconds and Qt wants milliseconds, so 1.5 becomes 1500.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(entry.modified * 1000.0)).toLocalTime();
        return QLocale().toString(when, QLocale::ShortFormat);
    }
    return QString();
}

// Walks both names together, taking a run of digits as one unit where both have one. "file9" goes
// before "file10" because the run "9" is shorter than "10". Runs are not converted to integers, so
// their length cannot overflow anything. "a007" and "a7" compare as equal.
int DiskEditorFileTableModel::naturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare by value: leading zeros dropped, then length, then digits.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            // One digit is kept, so "000" becomes "0" and not an empty run.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            const int digits = da.compare(db);
            if (digits != 0)
                return digits < 0 ? -1 : 1;
            // Skips the whole run, including the zeros dropped for the comparison.
            i = ei;
            j = ej;
            continue;
        }
        const int letter = QString::compare(QString(a[i]), QString(b[j]), Qt::CaseInsensitive);
        if (letter != 0)
            return letter < 0 ? -1 : 1;
        ++i;
        ++j;
    }
    // The names agree so far, so the one with text left goes last: "file" before "file2".
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool DiskEditorFileTableModel::before(const DiskEditorEntry& a, const DiskEditorEntry& b,
                                      const QString& column, bool ascending) {
    // Sizes and times are compared as numbers, because their cell texts are formatted for reading
    // and would sort wrongly as names.
    int order = 0;
    if (column == QLatin1String("Size"))
        order = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    else if (column == QLatin1String("Modified"))
        order = a.modified < b.modified ? -1 : (a.modified > b.modified ? 1 : 0);
    else
        order = naturalCompare(cellText(a, column), cellText(b, column));
    // Equal entries give false in both directions, as std::stable_sort requires. Negating the
    // ascending result for a descending sort would break that.
    return ascending ? order < 0 : order > 0;
}

bool DiskEditorFileTableModel::setListing(const QList<DiskEditorEntry>& entries, bool os9) {
    // os9_ is empty until the first listing, so that call returns true for either kind of volume,
    // although os9() already reads as false.
    const bool reconfigured = !os9_ || *os9_ != os9;
    if (reconfigured) {
        // os9_ changes inside a model reset because columnCount() depends on it. reload() then
        // does a second reset for the rows.
        beginResetModel();
        os9_ = os9;
        sortColumn_ = 0;
        sortOrder_ = Qt::AscendingOrder;
        last_ = entries;
        endResetModel();
        reload();
        return true;
    }
    // Compared with last_, since rows_ may be in another order. Returning here avoids a reset,
    // which would clear the view's selection.
    if (entries == last_)
        return false;
    last_ = entries;
    reload();
    return false;
}

void DiskEditorFileTableModel::reload() {
    const QString key = columns(os9()).value(sortColumn_, QStringLiteral("Name"));
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    // Starts from last_ and not from rows_, so that ties follow the listing and not whatever an
    // earlier sort left.
    QList<DiskEditorEntry> sorted = last_;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const DiskEditorEntry& a, const DiskEditorEntry& b) {
        return before(a, b, key, ascending);
    });
    beginResetModel();
    rows_ = std::move(sorted);
    endResetModel();
    // Emitted after the reset has ended: a reset clears the view's selection, so one put back
    // earlier would be lost.
    emit rowsReloaded();
}

void DiskEditorFileTableModel::sort(int column, Qt::SortOrder order) {
    // Qt uses column -1 for "no sorting"; such a call keeps the present order.
    if (column < 0 || column >= columnCount())
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    reload();
}

int DiskEditorFileTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int DiskEditorFileTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns(os9()).size());
}

QVariant DiskEditorFileTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const DiskEditorEntry& entry = rows_[index.row()];
    const QString column = columns(os9()).value(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return cellText(entry, column);
    case Qt::DecorationRole:
        // The icon takes the text colour from the palette on each call, so it follows a change of
        // theme.
        if (column == QLatin1String("Name"))
            return TessarineSymbols::icon(entry.directory ? QStringLiteral("folder") : QStringLiteral("doc"),
                                          QApplication::palette().color(QPalette::Text));
        return {};
    case Qt::TextAlignmentRole:
        if (column == QLatin1String("Size"))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        if (column == QLatin1String("Size"))
            return sizeFont_;
        return {};
    default:
        return {};
    }
}

QVariant DiskEditorFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return columns(os9()).value(section);
}

Qt::ItemFlags DiskEditorFileTableModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area below the rows, where a drop is aimed at the current
    // folder.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}
