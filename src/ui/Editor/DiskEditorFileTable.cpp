/*
 * Joins the table view to the editor's model in both directions. A listing goes through update()
 * into rows_, which sorts it and signals back so that the model's selection can be put on the new
 * rows, while the user's own selection changes travel to the model. A drag runs from startDrag()
 * through dragAfterWriting() and dragData(), leaving dragRequest_ behind for ownedMove() to check
 * at the drop. Work that suspends or opens a nested event loop can outlast the table or the model,
 * so both are held by QPointer and tested again afterwards.
 */
#include "ui/Editor/DiskEditorFileTable.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/DiskEditorDragFiles.h"
#include "ui/Editor/DiskEditorDragFolder.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/DiskImageEditorModel.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

DiskEditorFileTable::DiskEditorFileTable(DiskImageEditorModel* model, QWidget* parent)
    : QTableView(parent), model_(model), rows_(new DiskEditorFileTableModel(this)) {
    setObjectName(editorId::files);
    setAccessibleName(QStringLiteral("Files"));
    setModel(rows_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(25);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setSortingEnabled(true);
    // Connected before the update() below, so that the first listing gets its selection too.
    connect(rows_, &DiskEditorFileTableModel::rowsReloaded, this, &DiskEditorFileTable::restoreSelection);
    connect(this, &QAbstractItemView::doubleClicked, this, &DiskEditorFileTable::activateRow);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Shared, because the source of a running write holds it as well and may outlive the table.
    // That is why the destructor calls close() instead of just letting go of its share.
    dragFolder_ = std::make_shared<DiskEditorDragFolder>();
    // This is the class's own update(), which hides QWidget::update(): it loads the listing and
    // does not just schedule a repaint.
    update();
}

DiskEditorFileTable::~DiskEditorFileTable() {
    dragFolder_->close(); // a drag still held by a receiver writes nothing more
}

// Collects copies of the entries first, since the rows may be reloaded while the write is awaited.
// After the co_await only local variables are used, so the coroutine can finish even when the
// table is gone.
QCoro::Task<std::unique_ptr<DiskEditorDragFiles>> DiskEditorFileTable::dragData(QList<int> rows) {
    const QPointer<DiskImageEditorModel> model = model_;
    if (!model || model->busy())
        co_return std::unique_ptr<DiskEditorDragFiles>();
    // The selection model promises no order; sorted row numbers give the files in display order.
    std::sort(rows.begin(), rows.end());
    // Two lists, because folders can be moved but are not written out: a selection of one folder
    // and two files puts three entries in the move request and two in the files. With folders
    // alone there is no drag.
    QList<DiskEditorEntry> entries;
    QList<DiskEditorEntry> files;
    for (int row : rows)
        if (const DiskEditorEntry* entry = entryAt(row)) {
            entries.append(*entry);
            if (!entry->directory)
                files.append(*entry);
        }
    if (files.isEmpty())
        co_return std::unique_ptr<DiskEditorDragFiles>();
    // A request the model still calls current is used again. startDrag() clears it beforehand, so
    // a drag begun there gets one built from its own rows.
    if (!dragRequest_ || !model->moveSourceIsCurrent(*dragRequest_))
        dragRequest_ = model->moveRequest(entries);
    // Stays empty when there is no move request; the drag then carries just its files.
    std::optional<QByteArray> payload;
    if (dragRequest_)
        payload = DiskEditorDragPayload(*dragRequest_).encoded();
    DiskEditorDragFiles::Source source;
    source.store = model->store();
    source.files = files;
    source.host = model->machine();
    source.sourceURL = model->sourceURL();
    source.folder = dragFolder_;
    // A file that could not be dragged out is said in the window, where the drag began.
    source.reportFailure = [model](const QString& message) {
        if (model)
            model->setError(message);
    };
    // The files are written as a unit of the editor's work, so no edit changes the working copy
    // while they are read from it.
    auto written = std::make_shared<QList<QUrl>>();
    // The bool tells whether the write worked, and the URLs come back through the shared list,
    // which both the work and this coroutine hold.
    QCoro::Task<bool> writing = model->workToEnd(
        [source = std::move(source), written] { return DiskEditorDragFiles::write(source, written); });
    if (!co_await writing)
        co_return std::unique_ptr<DiskEditorDragFiles>();
    co_return std::make_unique<DiskEditorDragFiles>(*written, std::move(payload));
}

// Replaces Qt's immediate drag. The offered actions are ignored, since dragAfterWriting() picks
// its own, and the call returns while the files are still being written.
void DiskEditorFileTable::startDrag(Qt::DropActions) {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    dragRequest_.reset();
    dragAfterWriting(std::move(rows));
}

QCoro::Task<> DiskEditorFileTable::dragAfterWriting(QList<int> rows) {
    const QPointer<DiskEditorFileTable> self(this);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    QCoro::Task<std::unique_ptr<DiskEditorDragFiles>> preparing = dragData(std::move(rows));
    std::unique_ptr<DiskEditorDragFiles> data = co_await preparing;
    // Restored ahead of the checks below, so that no early return leaves the busy cursor on the
    // application's stack.
    QGuiApplication::restoreOverrideCursor();
    // A button let go while the files were written ends the gesture: no drag follows.
    if (!self || !data || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        co_return;
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the data, hence release().
    drag->setMimeData(data.release());
    // A move is offered for OS-9 listings only. Copy is the default action in both cases.
    const Qt::DropActions actions = rows_->os9() ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction;
    // exec() runs its own event loop until the drop is over. A drop on this table is handled
    // inside it, while dragRequest_ is still set, and the table may be gone when it returns.
    drag->exec(actions, Qt::CopyAction);
    if (self)
        endDrag();
}

// A drag counts as this table's own only when the source is this object, the model still calls the
// kept request current, and the payload decoded from the data equals one rebuilt from that
// request. A payload left from an earlier drag therefore does not match.
std::optional<DiskEditorMoveRequest> DiskEditorFileTable::ownedMove(const QMimeData* data,
                                                                    const QObject* source) const {
    if (source != this || !dragRequest_ || !model_ || !model_->moveSourceIsCurrent(*dragRequest_) || !data)
        return std::nullopt;
    const QString type(DiskEditorDragPayload::kMimeType);
    if (!data->hasFormat(type))
        return std::nullopt;
    const QByteArray bytes = data->data(type);
    const std::optional<DiskEditorDragPayload> payload = DiskEditorDragPayload::decoded(bytes);
    if (!payload || *payload != DiskEditorDragPayload(*dragRequest_))
        return std::nullopt;
    return dragRequest_;
}

// Only the height matters. With unscrolled rows 25 pixels high and three entries, y = 30 hits row
// 1, while y = 90 gives row -1, for which entryAt() finds nothing, so the current folder is the
// answer.
std::optional<QString> DiskEditorFileTable::destination(QPoint position) const {
    const int row = rowAt(position.y());
    if (const DiskEditorEntry* entry = entryAt(row)) {
        if (!entry->directory)
            return std::nullopt;
        return entry->path;
    }
    return model_ ? std::optional<QString>(model_->path()) : std::nullopt;
}

Qt::DropAction DiskEditorFileTable::validateDrop(const QMimeData* data, const QObject* source,
                                                 QPoint position) const {
    if (!model_ || model_->busy() || !data)
        return Qt::IgnoreAction;
    // Either a table as the source or the payload format marks the drag as internal. Such a drag
    // can end as a move or as nothing, but not as an import, even when it also carries file URLs.
    const bool internal = data->hasFormat(QString(DiskEditorDragPayload::kMimeType));
    if (!qobject_cast<const QTableView*>(source) && !internal)
        return Qt::CopyAction;
    const std::optional<DiskEditorMoveRequest> request = ownedMove(data, source);
    const std::optional<QString> folder = destination(position);
    // Dropping entries into the folder they came from is refused. Letter case does not count: a
    // request from /CMDS dropped on /cmds is ignored.
    if (request && folder && request->sourcePath.compare(*folder, Qt::CaseInsensitive) != 0)
        return Qt::MoveAction;
    return Qt::IgnoreAction;
}

bool DiskEditorFileTable::acceptDrop(const QMimeData* data, const QObject* source, QPoint position) {
    if (!model_ || model_->busy() || !data)
        return false;
    const bool internal = data->hasFormat(QString(DiskEditorDragPayload::kMimeType));
    if (qobject_cast<const QTableView*>(source) || internal) {
        // MoveAction is returned only when both ownedMove() and destination() have a value, which
        // is what allows the two dereferences below.
        if (validateDrop(data, source, position) != Qt::MoveAction)
            return false;
        model_->move(*ownedMove(data, source), *destination(position), std::nullopt);
        return true;
    }
    const QList<QUrl> urls = data->urls();
    // The empty test is needed because all_of() is true for an empty list. One URL that is not a
    // local file refuses the whole drop.
    if (urls.isEmpty() ||
        !std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        return false;
    model_->proposeImport(urls);
    return true;
}

void DiskEditorFileTable::dragEnterEvent(QDragEnterEvent* event) {
    if (!model_ || model_->busy()) {
        event->ignore();
        return;
    }
    event->accept(); // the pointer may still reach a folder row
}

void DiskEditorFileTable::dragMoveEvent(QDragMoveEvent* event) {
    // Asked again on each move, as the answer changes with the row under the pointer.
    const Qt::DropAction action =
        validateDrop(event->mimeData(), event->source(), event->position().toPoint());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// Checks once more, since the model may have become busy after the last move event. The base class
// is not called, so Qt's own handling does not pass the data on to rows_.
void DiskEditorFileTable::dropEvent(QDropEvent* event) {
    const Qt::DropAction action =
        validateDrop(event->mimeData(), event->source(), event->position().toPoint());
    if (action != Qt::IgnoreAction &&
        acceptDrop(event->mimeData(), event->source(), event->position().toPoint())) {
        event->setDropAction(action);
        event->accept();
        return;
    }
    event->ignore();
}

// The pointer leads into the row list and holds only until the next reload, so copy the entry if
// it is needed for longer.
const DiskEditorEntry* DiskEditorFileTable::entryAt(int row) const {
    if (row < 0 || row >= rows_->rows().size())
        return nullptr;
    return &rows_->rows()[row];
}

void DiskEditorFileTable::update() {
    if (!model_)
        return;
    // True only when the column set changed. Other listings leave the widths the user dragged and
    // the chosen sort column alone.
    if (rows_->setListing(model_->contents().entries, model_->os9()))
        configureColumns();
}

void DiskEditorFileTable::configureColumns() {
    applyColumnWidths();
    // Brings the header in line with rows_, which has just gone back to its first column,
    // ascending.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
}

void DiskEditorFileTable::applyColumnWidths() {
    const QStringList columns = DiskEditorFileTableModel::columns(rows_->os9());
    horizontalHeader()->setMinimumSectionSize(scaledPointSize(70, scale_));
    // The table's font is already the scaled one: it measures the texts that must not be cut.
    const QFontMetrics metrics(font());
    for (int i = 0; i < columns.size(); ++i) {
        const QString widest = DiskEditorFileTableModel::widestText(columns[i]);
        // Zero stands for a column without a longest text and leaves its width unwidened.
        const int advance = widest.isEmpty() ? 0 : metrics.horizontalAdvance(widest);
        horizontalHeader()->resizeSection(
            i, DiskEditorFileTableModel::fittedColumnWidth(columns[i], rows_->os9(), scale_, advance));
    }
}

void DiskEditorFileTable::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    // The widest texts are measured in the table's font.
    if (event->type() == QEvent::FontChange)
        applyColumnWidths();
}

void DiskEditorFileTable::textScaleChanged(double scale) {
    // Also called whenever the table is shown: widths the user dragged stay until the text size changes.
    if (scale == scale_)
        return;
    // Stored before applyColumnWidths(), which reads it.
    scale_ = scale;
    rows_->setTextScale(scale);
    verticalHeader()->setDefaultSectionSize(scaledPointSize(25, scale));
    applyColumnWidths();
}

void DiskEditorFileTable::restoreSelection() {
    if (!model_)
        return;
    // select() calls selectionChanged() before it returns. Without this flag the table would write
    // its selection back, and a selected path that is not among the rows would be lost from the
    // model.
    restoringSelection_ = true;
    QItemSelection selection;
    // Whole rows are selected, from first to last column, because selectedRows() leaves out rows
    // that are only partly selected.
    for (int row = 0; row < rows_->rows().size(); ++row)
        if (model_->selection().contains(rows_->rows()[row].path))
            selection.select(rows_->index(row, 0), rows_->index(row, rows_->columnCount() - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    restoringSelection_ = false;
}

void DiskEditorFileTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    if (restoringSelection_ || !model_ || !selectionModel())
        return;
    // Built from the full selection, since the two arguments describe only what changed.
    QSet<QString> paths;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const DiskEditorEntry* entry = entryAt(index.row()))
            paths.insert(entry->path);
    if (paths != model_->selection())
        model_->setSelection(paths);
}

void DiskEditorFileTable::activateRow(const QModelIndex& index) {
    const DiskEditorEntry* entry = entryAt(index.row());
    if (!model_ || model_->busy() || !entry)
        return;
    model_->activate({entry->path});
}

// A click inside a selection of several rows keeps it, and so does one below the rows. Otherwise
// selectRow() reaches the model through selectionChanged() first, so canMove() answers for the new
// selection.
bool DiskEditorFileTable::prepareMenu(int row) {
    if (entryAt(row) && !selectionModel()->isRowSelected(row, QModelIndex()))
        selectRow(row);
    return model_ && model_->canMove();
}

void DiskEditorFileTable::contextMenuEvent(QContextMenuEvent* event) {
    const bool movable = prepareMenu(rowAt(event->pos().y()));
    QMenu menu(this);
    QAction* move = menu.addAction(QStringLiteral("Move To…"));
    move->setObjectName(editorId::filesMove);
    move->setEnabled(movable);
    // exec() returns null when the menu is dismissed, and the model may have gone away while it
    // was open.
    if (menu.exec(event->globalPos()) == move && model_)
        model_->moveTo();
}
