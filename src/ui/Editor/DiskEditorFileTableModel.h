#pragma once

#include "editor/DiskEditorEntry.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>
#include <QStringList>

// The rows of the editor's file table: the entries of the current folder in the order the user
// chose. OS-9 volumes show six columns, Disk BASIC volumes four; a change of column set sorts by
// Name ascending again. Sorting is stable: entries that compare equal keep the listing's order.
class DiskEditorFileTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;

    static QStringList columns(bool os9);
    // A column's width at a text scale: its width at the normal text size, grown with the text.
    static int columnWidth(const QString& column, bool os9, double scale = 1.0);
    // The longest text a column can show whatever the image holds (every OS-9 attribute set, the
    // largest owner); empty for columns whose texts have no such bound.
    static QString widestText(const QString& column);
    // The width a column is given: its width at the scale, widened so that its widest text
    // (`widestTextAdvance` pixels in the table's font) is never cut.
    static int fittedColumnWidth(const QString& column, bool os9, double scale, int widestTextAdvance);
    // The monospaced font of the "Size" column at a text scale.
    static QFont sizeFont(double scale);
    // The text of one cell.
    static QString cellText(const DiskEditorEntry& entry, const QString& column);
    // Whether `a` goes before `b` when sorting by `column`.
    static bool before(const DiskEditorEntry& a, const DiskEditorEntry& b, const QString& column,
                       bool ascending);
    // Names in the file manager's order: letter case ignored, runs of digits compared by value.
    static int naturalCompare(const QString& a, const QString& b);

    // The listing of the model; returns true when the column set changed (the order is then
    // Name ascending again). Unchanged entries keep the rows as they are.
    bool setListing(const QList<DiskEditorEntry>& entries, bool os9);
    bool os9() const { return os9_.value_or(false); }
    const QList<DiskEditorEntry>& rows() const { return rows_; }
    int sortColumn() const { return sortColumn_; }
    // The text scale the "Size" column's font follows (the other columns take the table's font).
    void setTextScale(double scale);
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

  signals:
    // The rows were replaced or reordered: the table puts the model's selection back.
    void rowsReloaded();

  private:
    void reload();

    QList<DiskEditorEntry> last_; // the entries in the listing's order
    QList<DiskEditorEntry> rows_; // the entries in display order
    std::optional<bool> os9_;
    QFont sizeFont_ = sizeFont(1.0);
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
