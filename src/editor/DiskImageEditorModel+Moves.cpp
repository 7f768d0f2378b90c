// The editor model's moves of files between folders of an OS-9 volume.
#include "editor/DiskImageEditorModel.h"

#include "editor/DiskEditorFailure.h"

namespace {

// Zero files is as much out of range as too many, so an empty selection disables moving without a
// check of its own.
bool movable(int count) {
    return count >= 1 && count <= DiskImageEditorModel::kMostMovedFiles;
}

} // namespace

bool DiskImageEditorModel::canMove() const {
    if (!os9() || busy_)
        return false;
    // selected draws from the current listing, so the entries need no test for being current,
    // unlike those given to moveRequest.
    const QList<DiskEditorEntry> entries = selected();
    if (!movable(int(entries.size())))
        return false;
    for (const DiskEditorEntry& entry : entries)
        if (entry.directory)
            return false;
    return true;
}

void DiskImageEditorModel::moveTo() {
    // moveRequest returns nothing for an unsuitable selection, and in that case any earlier error
    // text is left in place.
    std::optional<DiskEditorMoveRequest> request = moveRequest(selected());
    if (!request)
        return;
    setError(std::nullopt);
    setMoving(std::move(request));
}

// Freezes what the user picked together with everything needed to tell later whether it still
// holds: editor, revision, session, folder and image bytes. The checks in moveSourceIsCurrent
// compare these fields one by one.
std::optional<DiskEditorMoveRequest>
DiskImageEditorModel::moveRequest(const QList<DiskEditorEntry>& entries) const {
    if (!os9() || busy_ || entries.size() > kMostMovedFiles || !movable(int(entries.size())))
        return std::nullopt;
    QSet<QString> paths;
    for (const DiskEditorEntry& entry : entries) {
        // A single folder, or a single entry that no longer equals one in the listing, rejects the
        // whole request; it is never cut down to the usable files.
        if (entry.directory || !contents_.entries.contains(entry))
            return std::nullopt;
        paths.insert(entry.path);
    }
    // The set drops repeated paths, so three entries with only two different paths give sizes 2
    // and 3 and are refused.
    if (paths.size() != entries.size())
        return std::nullopt;
    // Without a session a null id is stored, and moveSourceIsCurrent puts the same null id in its
    // comparison, so such a request can still match.
    return DiskEditorMoveRequest{
        QUuid::createUuid(), editorID_, revision_, session_ ? session_->id : QUuid(), path_, entries,
        contents_.bytes};
}

bool DiskImageEditorModel::moveSourceIsCurrent(const DiskEditorMoveRequest& request) const {
    // revision_ is renewed by accept when the bytes change and by a volume switch. busy_ is left
    // out on purpose of the callers: moveTask needs this check while its own work holds busy_
    // true.
    if (!os9() || request.editorID != editorID_ || request.revision != revision_)
        return false;
    if (request.sessionID != (session_ ? session_->id : QUuid()) || request.sourcePath != path_)
        return false;
    if (request.bytes != contents_.bytes)
        return false;
    for (const DiskEditorEntry& file : request.files)
        if (file.directory || !contents_.entries.contains(file))
            return false;
    return true;
}

// Lists a folder for choosing a destination without going through work. It therefore neither sets
// busy_ nor shows an error itself; failures are thrown to the caller.
QCoro::Task<DiskEditorContents> DiskImageEditorModel::moveDestination(DiskEditorMoveRequest request,
                                                                      QString path) {
    if (!moveSourceIsCurrent(request) || busy_)
        throw DiskEditorFailure(
            QStringLiteral("The disk or source folder changed. Close Move To and select the files again."));
    const QPointer<DiskImageEditorModel> self(this);
    // A copy of its own keeps the store alive through the wait even if the model is destroyed
    // meanwhile.
    const std::shared_ptr<DiskImageEditorStore> store = store_;
    QCoro::Task<DiskEditorContents> listing = store->contents(path);
    DiskEditorContents listed = co_await listing;
    if (!self) // the editor closed meanwhile
        throw DiskEditorCancellation();
    // Everything is checked again because other work may have run during the wait. The listing's
    // bytes must match too, or the folder shown would belong to a different state of the disk than
    // the files.
    if (!moveSourceIsCurrent(request) || busy_ || listed.bytes != request.bytes)
        throw DiskEditorFailure(QStringLiteral(
            "The disk changed while choosing a folder. Close Move To and select the files again."));
    co_return listed;
}

void DiskImageEditorModel::move(DiskEditorMoveRequest request, QString destination,
                                std::optional<DiskEditorContents> expectedDestination) {
    if (busy_)
        return;
    if (!moveSourceIsCurrent(request)) {
        setError(
            QStringLiteral("The dragged files or disk changed. Select the files again before moving them."));
        return;
    }
    // Case is ignored, so moving from Games to GAMES counts as staying in the same folder.
    if (destination.compare(request.sourcePath, Qt::CaseInsensitive) == 0) {
        setError(QStringLiteral("These files are already in this folder. Choose a different destination."));
        return;
    }
    work([this, request = std::move(request), destination = std::move(destination),
          expected = std::move(expectedDestination)] { return moveTask(request, destination, expected); });
}

QCoro::Task<> DiskImageEditorModel::moveTask(DiskEditorMoveRequest request, QString destination,
                                             std::optional<DiskEditorContents> expectedDestination) {
    // The destination is listed afresh inside the work, so the checks below use its present state
    // and not the one the user saw.
    QCoro::Task<DiskEditorContents> listing = store_->contents(destination);
    const DiskEditorContents listed = co_await listing;
    // Without an expected listing this is false and only the source checks count. With one, both
    // bytes and entries must be unchanged.
    const bool seenChanged = expectedDestination && (expectedDestination->bytes != listed.bytes ||
                                                     expectedDestination->entries != listed.entries);
    if (!moveSourceIsCurrent(request) || listed.bytes != request.bytes || seenChanged)
        throw DiskEditorFailure(
            QStringLiteral("The disk or destination changed. Choose the destination again."));

    // Names are compared in lower case, so notes at the source clashes with NOTES at the
    // destination.
    QSet<QString> taken;
    for (const DiskEditorEntry& entry : listed.entries)
        taken.insert(entry.name.toLower());
    QStringList paths;
    for (const DiskEditorEntry& file : request.files) {
        // All names are tested before the one commit below, so a clash on the last file still
        // leaves the first ones unmoved.
        if (taken.contains(file.name.toLower()))
            throw DiskEditorFailure(QStringLiteral("The destination already contains %1. Rename it or choose "
                                                   "another folder; moving never overwrites files.")
                                        .arg(file.name));
        paths.append(file.path);
    }

    QCoro::Task<> committing = commit(DiskImageEditorStoreChange::MoveFiles{paths, destination});
    co_await committing;
    const qsizetype count = request.files.size();
    // Cleared only after success; a failed move leaves the request in place.
    setMoving(std::nullopt);
    // Passing both texts in one arg call fills them in together, so a destination that contains
    // something like %1 is not taken for a placeholder.
    setNotice(QStringLiteral("Moved %1 %2 to /%3. Undo is available.")
                  .arg(count)
                  .arg(count == 1 ? QStringLiteral("file") : QStringLiteral("files"), destination));
}
