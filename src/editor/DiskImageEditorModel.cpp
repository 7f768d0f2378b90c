// The editor model's core: units of work, commits with undo, accepted listings, navigation,
// volume switches, undo and redo.
#include "editor/DiskImageEditorModel.h"
#include "platform/UserMessage.h"

#include "editor/DiskEditorFailure.h"

// editorID_ stays the same for the life of the model, while revision_ is renewed as the contents
// change. Move requests carry both, so a request from another editor or an older state is
// recognised.
DiskImageEditorModel::DiskImageEditorModel(Setup setup, QObject* parent)
    : QObject(parent), editorID_(QUuid::createUuid()), revision_(QUuid::createUuid()),
      store_(std::move(setup.store)), machine_(std::move(setup.host)), session_(std::move(setup.session)),
      sourceURL_(std::move(setup.sourceURL)), name_(std::move(setup.name)),
      original_(std::move(setup.original)), sourceReadOnly_(setup.sourceReadOnly),
      contents_(std::move(setup.contents)) {}

DiskImageEditorModel::~DiskImageEditorModel() = default;

// ---- Observed fields --------------------------------------------------------------------------

void DiskImageEditorModel::setSelection(QSet<QString> paths) {
    if (paths == selection_)
        return;
    selection_ = std::move(paths);
    emit selectionChanged();
}

void DiskImageEditorModel::setPath(QString path) {
    if (path == path_)
        return;
    path_ = std::move(path);
    emit pathChanged();
}

void DiskImageEditorModel::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

void DiskImageEditorModel::setError(std::optional<QString> text) {
    if (text == error_)
        return;
    error_ = std::move(text);
    emit errorChanged();
}

void DiskImageEditorModel::setNotice(std::optional<QString> text) {
    if (text == notice_)
        return;
    notice_ = std::move(text);
    emit noticeChanged();
}

// Unlike the setters above, this one and the three below emit on every call, without comparing old
// and new values.
void DiskImageEditorModel::setImporting(std::optional<DiskEditorImportRequest> request) {
    importing_ = std::move(request);
    emit importingChanged();
}

void DiskImageEditorModel::setNaming(std::optional<DiskEditorNameRequest> request) {
    naming_ = std::move(request);
    emit namingChanged();
}

void DiskImageEditorModel::setMoving(std::optional<DiskEditorMoveRequest> request) {
    moving_ = std::move(request);
    emit movingChanged();
}

void DiskImageEditorModel::setInformation(std::optional<DiskEditorInformation> information) {
    information_ = std::move(information);
    emit informationChanged();
}

// Entries come in listing order, not in the order they were selected, and selected paths missing
// from the listing are skipped.
QList<DiskEditorEntry> DiskImageEditorModel::selected() const {
    QList<DiskEditorEntry> entries;
    for (const DiskEditorEntry& entry : contents_.entries)
        if (selection_.contains(entry.path))
            entries.append(entry);
    return entries;
}

DiskEditorPresentation DiskImageEditorModel::presentation() const {
    // Without a host or session the texts are default ones, so callers need no check of their own.
    if (!machine_ || !session_)
        return DiskEditorPresentation{};
    return machine_->diskEditorPresentation(*session_);
}

// ---- Units of work ----------------------------------------------------------------------------

void DiskImageEditorModel::work(std::function<QCoro::Task<>()> operation) {
    // Called while other work runs, this does nothing: workToEnd returns false and the operation
    // is never invoked. Callers that must tell the user have to test busy_ first.
    workToEnd(std::move(operation)); // runs on by itself; ends with busy cleared
}

QCoro::Task<bool> DiskImageEditorModel::workToEnd(std::function<QCoro::Task<>()> operation) {
    if (busy_)
        co_return false;
    // Must come before operation is called below, because a QCoro task starts running at the call
    // and not at the co_await.
    setBusy(true);
    setError(std::nullopt);
    // Old messages go before the operation starts, so a notice the operation sets at its end
    // survives.
    setNotice(std::nullopt);
    QCoro::Task<> running = runWork(operation());
    co_await running;
    // onFinished may already have ended the model by now, so no member may be touched after
    // runWork returns.
    co_return true;
}

QCoro::Task<> DiskImageEditorModel::runWork(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) { // the work's task entry: whatever it throws becomes the window's error line
        // Set before busy is cleared, so whoever reacts to busyChanged already finds the error in
        // place.
        setError(userMessage(std::current_exception()));
    }
    setBusy(false);
    // The exchange resets the flag before the callback runs, so one finish triggers one call.
    if (std::exchange(finishing_, false) && onFinished)
        onFinished(); // last: it may end the window that owns this model
}

QCoro::Task<> DiskImageEditorModel::commit(DiskImageEditorChange change) {
    // Taken before the wait, since accept replaces contents_ at the end. If the store throws,
    // neither history nor listing has changed.
    const QByteArray before = contents_.bytes;
    QCoro::Task<DiskEditorContents> changing = store_->change(std::move(change), path_);
    DiskEditorContents next = co_await changing;
    // A change that leaves the image identical adds no undo step, and so does not wipe the redo
    // list either.
    if (next.bytes != before)
        pushUndo(before);
    accept(std::move(next));
}

void DiskImageEditorModel::pushUndo(QByteArray before) {
    undoStates_.append(std::move(before));
    // A new edit starts a different line of history, so states undone earlier can no longer be
    // redone.
    redoStates_.clear();
    const auto total = [this] {
        qint64 sum = 0;
        for (const QByteArray& snapshot : undoStates_)
            sum += snapshot.size();
        return sum;
    };
    // The newest snapshot always stays, however large.
    while (undoStates_.size() >= 2 && (undoStates_.size() > kMostUndoSnapshots || total() > kUndoBudget))
        undoStates_.removeFirst();
    emit undoStatesChanged();
}

namespace {
QCoro::Task<> commitOnly(DiskImageEditorModel* model, DiskImageEditorChange change) {
    QCoro::Task<> committing = model->commit(std::move(change));
    co_await committing;
}
} // namespace

void DiskImageEditorModel::change(DiskImageEditorChange change) {
    work([this, change = std::move(change)] { return commitOnly(this, change); });
}

void DiskImageEditorModel::accept(DiskEditorContents contents) {
    // Compared before contents_ is overwritten. Equal bytes keep the revision, so visiting another
    // folder does not by itself renew it.
    if (contents.bytes != contents_.bytes)
        revision_ = QUuid::createUuid();
    contents_ = std::move(contents);
    QSet<QString> listed;
    for (const DiskEditorEntry& entry : contents_.entries)
        listed.insert(entry.path);
    QSet<QString> kept = selection_;
    // Entries that vanished leave the selection, while the others stay selected across a refresh
    // or an edit.
    kept.intersect(listed);
    emit contentsChanged();
    // Follows contentsChanged, so a listener to selectionChanged already finds the new listing.
    setSelection(std::move(kept));
}

QCoro::Task<bool> DiskImageEditorModel::confirm(DiskEditorUI::Alert alert, int accepting) {
    const std::shared_ptr<DiskEditorUI> ui = ui_.lock();
    // No UI means no consent: the guarded action is not carried out.
    if (!ui)
        co_return false;
    QCoro::Task<int> asking = ui->showAlert(std::move(alert));
    const int answer = co_await asking;
    co_return answer == accepting;
}

QCoro::Task<DiskEditorContents> DiskImageEditorModel::restoreNavigable(QByteArray snapshot) {
    std::exception_ptr first;
    // Tries to stay in the current folder first, since most steps do not affect it.
    try {
        QCoro::Task<DiskEditorContents> restoring = store_->restore(snapshot, path_);
        DiskEditorContents listed = co_await restoring;
        co_return listed;
    } catch (const std::exception&) {
        first = std::current_exception(); // the current folder may not exist in the snapshot
    }
    // The second try stands outside the handler because co_await is not allowed inside a catch
    // block. If it throws as well, the exception goes on to runWork.
    QCoro::Task<DiskEditorContents> atRoot = store_->restore(snapshot, QString());
    DiskEditorContents root = co_await atRoot;
    setPath(QString());
    // Old back paths may name folders that the snapshot lacks, so they go along with the current
    // path.
    backPaths_.clear();
    co_return root;
}

// ---- Navigation -------------------------------------------------------------------------------

void DiskImageEditorModel::navigate(QString path, bool remember) {
    work([this, path, remember] { return navigateTask(path, remember); });
}

QCoro::Task<> DiskImageEditorModel::navigateTask(QString path, bool remember) {
    // Listed before any state changes, so a folder that cannot be read leaves path, selection and
    // history alone.
    QCoro::Task<DiskEditorContents> listing = store_->contents(path);
    DiskEditorContents listed = co_await listing;
    // Must run before setPath, while path_ still names the folder being left.
    if (remember)
        backPaths_.append(path_);
    setPath(path);
    setSelection({});
    accept(std::move(listed));
}

void DiskImageEditorModel::back() {
    if (busy_ || backPaths_.isEmpty())
        return;
    // Passing false keeps the folder being left out of the history; otherwise back would swing
    // between two folders.
    navigate(backPaths_.takeLast(), false);
}

void DiskImageEditorModel::up() {
    // Empty pieces are skipped, so the root gives an empty list and stops here. GAMES/OLD leads to
    // GAMES, and GAMES leads to the empty path, the root.
    QStringList pieces = path_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || busy_)
        return;
    pieces.removeLast();
    navigate(pieces.join(QLatin1Char('/')), true);
}

void DiskImageEditorModel::refresh() {
    work([this] { return refreshTask(); });
}

QCoro::Task<> DiskImageEditorModel::refreshTask() {
    // Lists the working copy again at the same path; neither undo history nor path is affected.
    QCoro::Task<DiskEditorContents> listing = store_->contents(path_);
    DiskEditorContents listed = co_await listing;
    accept(std::move(listed));
}

void DiskImageEditorModel::selectVolume(QString volumeID) {
    if (busy_ || volumeID == contents_.volumeID)
        return;
    work([this, volumeID] { return selectVolumeTask(volumeID); });
}

QCoro::Task<> DiskImageEditorModel::selectVolumeTask(QString volumeID) {
    QCoro::Task<DiskEditorContents> switching = store_->selectVolume(volumeID);
    DiskEditorContents listed = co_await switching;
    // Renewed here explicitly, because accept does so only when the bytes differ, and another
    // volume may sit in the same image.
    revision_ = QUuid::createUuid();
    setPath(QString());
    backPaths_.clear();
    setSelection({});
    // Pending requests hold entries or names meant for the old volume, so they are dropped before
    // the new listing is shown.
    setImporting(std::nullopt);
    setNaming(std::nullopt);
    setInformation(std::nullopt);
    setMoving(std::nullopt);
    accept(std::move(listed));
}

void DiskImageEditorModel::undo() {
    if (busy_ || undoStates_.isEmpty())
        return;
    work([this] { return stepTask(true); });
}

void DiskImageEditorModel::redo() {
    if (busy_ || redoStates_.isEmpty())
        return;
    work([this] { return stepTask(false); });
}

// Moves one state between the two lists. With undo states A, B and current C, undoing restores B
// and leaves A to undo and C to redo; redoing then restores C and puts B back.
QCoro::Task<> DiskImageEditorModel::stepTask(bool undoing) {
    QList<QByteArray>& from = undoing ? undoStates_ : redoStates_;
    QList<QByteArray>& to = undoing ? redoStates_ : undoStates_;
    const QByteArray target = from.last();
    const QByteArray current = contents_.bytes;
    QCoro::Task<DiskEditorContents> restoring = restoreNavigable(target);
    DiskEditorContents listed = co_await restoring;
    // Both lists change only after the restore succeeded, so a failed step can be tried again.
    // pushUndo is not used here because it would clear the redo list.
    from.removeLast();
    to.append(current);
    emit undoStatesChanged();
    accept(std::move(listed));
}
