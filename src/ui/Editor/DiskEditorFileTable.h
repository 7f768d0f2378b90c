#pragma once

#include "ui/Editor/DiskEditorDragFiles.h"
#include "ui/Editor/DiskEditorFileTableModel.h"

#include "editor/DiskEditorMoveRequest.h"

#include "ui/Kit/ScaledType.h"

#include <QPointer>
#include <QTableView>

#include <memory>
#include <optional>

class DiskEditorDragFolder;
#include "editor/DiskImageEditorModel.h"
class QMimeData;

// The listing of the editor's current folder: sortable columns, the table's selection kept equal
// to the model's, double-click to open a folder or export a file, and a "Move To…" context menu.
// The model's selection reaches the table only when the rows are reloaded.
//
// Drag and drop: rows dragged out carry their files (DiskEditorDragFiles, written before the drag
// starts) and, when they can be moved, the internal payload; dropped onto a folder row of this same table
// they move there. Host files dropped from elsewhere open the import proposal.
//
// Its row height, column widths and the "Size" column's font grow with the interface's text size.
class DiskEditorFileTable : public QTableView, public TextScaleAware {
    Q_OBJECT

  public:
    explicit DiskEditorFileTable(DiskImageEditorModel* model, QWidget* parent = nullptr);
    ~DiskEditorFileTable() override;

    // The data of a drag of `rows` (the files among them; folders never travel), with the move
    // request kept for the drop, once the files are written; none while busy or without files.
    QCoro::Task<std::unique_ptr<DiskEditorDragFiles>> dragData(QList<int> rows);
    void endDrag() { dragRequest_.reset(); }
    // The move request of a drag that came from this very table and still matches it.
    std::optional<DiskEditorMoveRequest> ownedMove(const QMimeData* data, const QObject* source) const;
    // The folder under `position` (viewport coordinates): a folder row, or the current folder
    // below the rows; none over a file row.
    std::optional<QString> destination(QPoint position) const;
    // What a drop at `position` would do: move, copy (host files) or nothing.
    Qt::DropAction validateDrop(const QMimeData* data, const QObject* source, QPoint position) const;
    // Performs the drop; false when refused.
    bool acceptDrop(const QMimeData* data, const QObject* source, QPoint position);

    DiskEditorFileTableModel* rowsModel() const { return rows_; }
    // The entry shown in `row`; none outside the rows.
    const DiskEditorEntry* entryAt(int row) const;
    // Pushes the model's listing into the table (the view calls it when the contents change).
    void update();
    // Selects `row` alone when it is not selected and returns whether "Move To…" is available;
    // the context menu's first step.
    bool prepareMenu(int row);

    void textScaleChanged(double scale) override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void changeEvent(QEvent* event) override;

  private:
    void configureColumns();
    void applyColumnWidths();
    void restoreSelection();
    void activateRow(const QModelIndex& index);
    // Writes the dragged files (a busy cursor meanwhile) and then starts the drag.
    QCoro::Task<> dragAfterWriting(QList<int> rows);

    QPointer<DiskImageEditorModel> model_;
    DiskEditorFileTableModel* rows_;
    bool restoringSelection_ = false;
    double scale_ = 1.0;
    std::optional<DiskEditorMoveRequest> dragRequest_;
    std::shared_ptr<DiskEditorDragFolder> dragFolder_;
};
