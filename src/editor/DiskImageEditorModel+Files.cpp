// The editor model's import, new folder, rename and delete.
#include "editor/DiskImageEditorModel.h"

#include "editor/DiskEditorFailure.h"

#include <QFileInfo>

namespace Change = DiskImageEditorStoreChange;

namespace {

// The Disk BASIC file type and ASCII flag guessed from a file name's extension.
struct TypeGuess {
    int type;
    bool ascii;
};

// Only the text after the last dot counts, and its case is ignored. GAME.BAS gives type 0 with
// ascii true, a.dat gives 1 and false, notes.asc gives 3 and true, and a name with no extension
// falls through to 2 and false.
TypeGuess guessType(const QUrl& url) {
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const bool text = extension == QLatin1String("txt") || extension == QLatin1String("asc");
    const int type = extension == QLatin1String("bas")   ? 0
                     : extension == QLatin1String("dat") ? 1
                     : text                              ? 3
                                                         : 2;
    return TypeGuess{type, text || extension == QLatin1String("bas")};
}

// Taking the change by value lets a caller pass one concrete kind, such as Change::Delete, and
// keeps it in this coroutine's own frame until it is moved into commit.
QCoro::Task<> commitChange(DiskImageEditorModel* model, DiskImageEditorChange change) {
    QCoro::Task<> committing = model->commit(std::move(change));
    co_await committing;
}

} // namespace

void DiskImageEditorModel::chooseImport() {
    if (ui_.expired())
        return;
    chooseImportTask(); // the panel is not a unit of work: the proposal that follows checks busy
}

QCoro::Task<> DiskImageEditorModel::chooseImportTask() {
    // The locked pointer keeps the UI object alive for as long as the file panel is open; ui_
    // alone is weak and would not.
    const std::shared_ptr<DiskEditorUI> ui = ui_.lock();
    if (!ui)
        co_return;
    QCoro::Task<QList<QUrl>> choosing = ui->chooseFiles(QStringLiteral("Import Files into Disk Image"));
    const QList<QUrl> chosen = co_await choosing;
    if (!chosen.isEmpty())
        proposeImport(chosen);
}

void DiskImageEditorModel::proposeImport(QList<QUrl> urls) {
    // This is the busy check that chooseImport relies on: a panel may stay open while other work
    // starts, and its answer is then dropped here.
    if (busy_ || urls.isEmpty())
        return;
    // Too long a list is refused as a whole; no shortened import is proposed.
    if (urls.size() > kMostImportedFiles) {
        setError(QStringLiteral("Import at most 72 files at once."));
        return;
    }
    const TypeGuess guess = guessType(urls.first()); // the first file's extension counts for all
    // Nothing has been read or changed yet. The request only waits in importing_ with the guessed
    // type and flag until confirmImport receives it, and the fresh id tells it from an earlier
    // request.
    setImporting(DiskEditorImportRequest{QUuid::createUuid(), std::move(urls), guess.type, guess.ascii});
}

// Compares names without regard to case, so README.TXT in the listing clashes with Readme.txt on
// the host. Only the folder now listed is looked at, because that is where commit sends the
// import.
bool DiskImageEditorModel::importNeedsReplacement(const QList<QUrl>& urls) const {
    QSet<QString> names;
    for (const DiskEditorEntry& entry : contents_.entries)
        names.insert(entry.name.toLower());
    for (const QUrl& url : urls)
        if (names.contains(url.fileName().toLower()))
            return true;
    return false;
}

void DiskImageEditorModel::confirmImport(DiskEditorImportRequest request) {
    // The request was passed by value, so clearing importing_ here cannot take it away from the
    // work below.
    setImporting(std::nullopt);
    // Settled before the work starts, so the question asked and the flag sent to the store rest on
    // the same answer.
    const bool replacement = importNeedsReplacement(request.urls);
    work([this, request = std::move(request), replacement] {
        return confirmImportTask(request, replacement);
    });
}

QCoro::Task<> DiskImageEditorModel::confirmImportTask(DiskEditorImportRequest request, bool replacement) {
    // With no clash there is no question, and the store is told not to replace. A refusal ends the
    // task before commit, leaving contents and undo history as they were.
    if (replacement) {
        QCoro::Task<bool> asking =
            confirm(DiskEditorUI::alert(
                        QStringLiteral("Replace existing files?"),
                        QStringLiteral("The selected names already exist in this directory. Replacement "
                                       "changes only the editor's working copy until you apply it."),
                        {QStringLiteral("Replace"), QStringLiteral("Cancel")}),
                    0);
        if (!co_await asking)
            co_return;
    }
    QCoro::Task<> committing =
        commit(Change::ImportFiles{request.urls, request.type, request.ascii, replacement});
    co_await committing;
}

void DiskImageEditorModel::newFolder() {
    // The empty entry is what marks this request as a new folder; confirmName branches on it.
    setNaming(DiskEditorNameRequest{QUuid::createUuid(), std::nullopt, QString()});
}

void DiskImageEditorModel::rename() {
    const QList<DiskEditorEntry> entries = selected();
    // A name can be given to one entry at a time, so an empty or multiple selection does nothing.
    if (entries.size() != 1)
        return;
    // Carries a copy of the entry, so confirmName renames the path that was selected here even if
    // the selection moves on while the name is typed.
    setNaming(DiskEditorNameRequest{QUuid::createUuid(), entries.first(), entries.first().name});
}

void DiskImageEditorModel::confirmName(DiskEditorNameRequest request) {
    // Cleared first, whatever becomes of the change. A failure in the store shows up later as the
    // error text set by runWork.
    setNaming(std::nullopt);
    if (!request.entry)
        change(Change::Folder{request.name});
    else
        change(Change::Rename{request.entry->path, request.name});
}

void DiskImageEditorModel::deleteSelection() {
    const QList<DiskEditorEntry> entries = selected();
    if (entries.isEmpty())
        return;
    // One entry is named in the question, while three give "Delete 3 entries?".
    const QString message = entries.size() == 1 ? QStringLiteral("Delete %1?").arg(entries.first().name)
                                                : QStringLiteral("Delete %1 entries?").arg(entries.size());
    const DiskEditorUI::Alert alert = DiskEditorUI::alert(
        message,
        QStringLiteral("This changes the working copy. Undo is available until the editor "
                       "closes. Nonempty folders must be emptied first."),
        {QStringLiteral("Delete"), QStringLiteral("Cancel")});
    // The entries are captured by value, so what gets deleted is what the question named and not
    // whatever is selected when the answer comes.
    work([this, entries, alert] { return deleteTask(entries, alert); });
}

QCoro::Task<> DiskImageEditorModel::deleteTask(QList<DiskEditorEntry> entries, DiskEditorUI::Alert alert) {
    // Button 0 is Delete. Any other answer, or a UI that has gone away, makes confirm return false
    // and nothing is removed.
    QCoro::Task<bool> asking = confirm(std::move(alert), 0);
    if (!co_await asking)
        co_return;
    // All entries go into one change, so a single undo step brings them all back.
    QCoro::Task<> committing = commitChange(this, Change::Delete{entries});
    co_await committing;
}
