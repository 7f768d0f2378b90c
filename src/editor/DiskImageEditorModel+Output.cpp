// The editor model's export, saved copy, apply and close, and the activation of rows.
#include "editor/DiskImageEditorModel.h"

#include "editor/DiskEditorFailure.h"
#include "platform/OffThread.h"

#include <QDir>
#include <QFileInfo>

namespace {

using Existing = QList<std::optional<QByteArray>>;

// exists follows a symbolic link and is false when its target is missing. The second test makes
// such a dangling link count as something in the way.
bool somethingAt(const QUrl& url) {
    const QFileInfo info(url.toLocalFile());
    return info.exists() || info.isSymLink();
}

// The current bytes of each target that exists (none for the others), read on a worker thread;
// the first target in the way (a folder, a file too large, unreadable) fails the whole job.
QFuture<common::Outcome<Existing>> launchTargetReads(QList<QUrl> targets, qint64 maximum) {
    // The worker owns its list of targets and does not touch the model, which belongs to another
    // thread.
    return platform::offThread(platform::WorkPool::editor(), [targets = std::move(targets), maximum] {
        Existing existing;
        for (const QUrl& target : targets)
            existing.append(somethingAt(target)
                                ? std::optional(DiskImageEditorStore::hostBytes(target, maximum))
                                : std::nullopt);
        // One element per target in the same order, so callers can match them by index.
        return existing;
    });
}

// Bridges the worker's future into a coroutine: a failure on the worker comes out of the co_await
// as an exception and ends the calling task.
QCoro::Task<Existing> readTargets(QList<QUrl> targets, qint64 maximum) {
    QCoro::Task<Existing> reading = platform::valueOf(launchTargetReads(std::move(targets), maximum));
    Existing existing = co_await reading;
    co_return existing;
}

QString countedFiles(qsizetype count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("file")
                                                             : QStringLiteral("files"));
}

} // namespace

// ---- Activation -------------------------------------------------------------------------------

void DiskImageEditorModel::activate(QSet<QString> paths) {
    // Selecting first lets selected filter the paths through the listing. A path no longer listed
    // yields no entry, and nothing is activated.
    setSelection(std::move(paths));
    const QList<DiskEditorEntry> entries = selected();
    // Activating several rows at once only selects them.
    if (entries.size() != 1)
        return;
    if (entries.first().directory)
        navigate(entries.first().path, true);
    else
        exportFiles();
}

// ---- Export -----------------------------------------------------------------------------------

void DiskImageEditorModel::exportFiles() {
    QList<DiskEditorEntry> entries;
    // Folders are left out silently, so a mixed selection exports just its files.
    for (const DiskEditorEntry& entry : selected())
        if (!entry.directory)
            entries.append(entry);
    if (entries.isEmpty() || ui_.expired())
        return;
    // Bytes and volume are taken now, before the panel opens, so later edits or a volume switch do
    // not alter what gets exported.
    chooseExportTask(entries, contents_.bytes, contents_.volumeID); // panels first; work follows
}

QCoro::Task<> DiskImageEditorModel::chooseExportTask(QList<DiskEditorEntry> entries, QByteArray snapshot,
                                                     QString volumeID) {
    std::shared_ptr<DiskEditorUI> ui = ui_.lock();
    if (!ui)
        co_return;
    // The panel may outlive the model. The pointer turns null in that case and must be tested
    // after each wait before a member is used.
    const QPointer<DiskImageEditorModel> self(this);
    if (entries.size() == 1) {
        QCoro::Task<std::optional<QUrl>> choosing =
            ui->chooseSaveFile(QStringLiteral("Export Disk File"), entries.first().name);
        const std::optional<QUrl> chosen = co_await choosing;
        if (!chosen || !self)
            co_return;
        // One entry and one target, at matching positions, as exportTask expects.
        startExport(entries, {*chosen}, snapshot, volumeID, false); // the panel asked about replacing
        co_return;
    }
    QCoro::Task<std::optional<QUrl>> choosing = ui->chooseFolder(QStringLiteral("Choose Export Folder"));
    const std::optional<QUrl> folder = co_await choosing;
    if (!folder || !self)
        co_return;
    QList<QUrl> targets;
    const QDir directory(folder->toLocalFile());
    // Targets are built in the order of entries, because exportTask pairs them by index. For a
    // folder /tmp/out, an entry named A.BAS becomes /tmp/out/A.BAS.
    for (const DiskEditorEntry& entry : entries)
        targets.append(QUrl::fromLocalFile(directory.filePath(entry.name)));
    // Choosing a folder says nothing about the files inside it, so here exportTask has to ask
    // before replacing.
    startExport(entries, targets, snapshot, volumeID, true);
}

void DiskImageEditorModel::startExport(QList<DiskEditorEntry> entries, QList<QUrl> targets,
                                       QByteArray snapshot, QString volumeID, bool confirmReplacement) {
    // Busy is taken only from here on. If other work began while the panel was open, this export
    // is dropped by workToEnd.
    work([this, entries = std::move(entries), targets = std::move(targets), snapshot = std::move(snapshot),
          volumeID = std::move(volumeID), confirmReplacement] {
        return exportTask(entries, targets, snapshot, volumeID, confirmReplacement);
    });
}

QCoro::Task<> DiskImageEditorModel::exportTask(QList<DiskEditorEntry> entries, QList<QUrl> targets,
                                               QByteArray snapshot, QString volumeID,
                                               bool confirmReplacement) {
    // Read before anything is written, so an unusable target stops the export while all files are
    // still untouched.
    QCoro::Task<Existing> reading = readTargets(targets, kLargestExportTarget);
    const Existing existing = co_await reading;
    const bool clash =
        std::any_of(existing.begin(), existing.end(), [](const auto& bytes) { return bool(bytes); });
    // One question covers all clashing files. Refusing it cancels the new files as well, not just
    // the replacements.
    if (confirmReplacement && clash) {
        QCoro::Task<bool> asking =
            confirm(DiskEditorUI::alert(
                        QStringLiteral("Replace exported files?"),
                        QStringLiteral("Some filenames already exist in the selected folder. Replace those "
                                       "files with the selected disk files?"),
                        {QStringLiteral("Replace"), QStringLiteral("Cancel")}),
                    0);
        if (!co_await asking)
            co_return;
    }

    // Files come from a store of their own on the image as it was when the export began, never
    // from the working copy, which may change meanwhile.
    QCoro::Task<std::shared_ptr<DiskImageEditorStore>> opening =
        DiskImageEditorStore::open(snapshot, volumeID);
    const std::shared_ptr<DiskImageEditorStore> frozen = co_await opening;
    // Files are written one after another. If one fails, those already written stay, the rest are
    // skipped, and the notice below is not set.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QCoro::Task<QByteArray> fileReading = frozen->read(entries[i].path);
        QByteArray bytes = co_await fileReading;
        // Hands over the bytes found earlier at this target, or none together with a demand for a
        // new file. The receiver can thus compare the target with what was seen before the
        // question.
        QCoro::Task<> writing = machine_->saveDiskEditorExport(std::move(bytes), targets[i], sourceURL_,
                                                               existing[i], !existing[i].has_value());
        co_await writing;
    }
    setNotice(QStringLiteral("Exported %1.").arg(countedFiles(entries.size())));
}

// ---- Saved copy -------------------------------------------------------------------------------

QString DiskImageEditorModel::proposedCopyName(const QString& name, const std::optional<QUrl>& sourceURL) {
    const QString extension = sourceURL ? QFileInfo(sourceURL->path()).suffix().toLower() : QString();
    // Only a dot after the first character splits the name: for a dsk source, GAMES.DSK becomes
    // "GAMES Edited.dsk", while .hidden has its dot at 0 and is kept whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return base + QStringLiteral(" Edited.") + extension;
}

void DiskImageEditorModel::saveCopy() {
    if (ui_.expired())
        return;
    chooseCopyTask();
}

QCoro::Task<> DiskImageEditorModel::chooseCopyTask() {
    // Held for the length of the panel, since the model itself has only a weak reference to the
    // UI.
    std::shared_ptr<DiskEditorUI> ui = ui_.lock();
    if (!ui)
        co_return;
    const QPointer<DiskImageEditorModel> self(this);
    QCoro::Task<std::optional<QUrl>> choosing =
        ui->chooseSaveFile(QStringLiteral("Save Edited Disk Copy"), proposedCopyName(name_, sourceURL_));
    const std::optional<QUrl> chosen = co_await choosing;
    // A cancelled panel and a model that closed meanwhile both end here without starting any work.
    if (chosen && self)
        startSaveCopy(*chosen);
}

void DiskImageEditorModel::startSaveCopy(QUrl target) {
    work([this, target = std::move(target)] { return saveCopyTask(target); });
}

QCoro::Task<> DiskImageEditorModel::saveCopyTask(QUrl target) {
    // One target gives exactly one result, so calling first below is valid. A target that is a
    // folder, too large or unreadable throws here, before any writing.
    QCoro::Task<Existing> reading = readTargets({target}, kLargestCopyTarget);
    const Existing existing = co_await reading;
    QCoro::Task<> saving = saveCopy(target, existing.first());
    co_await saving;
}

QCoro::Task<> DiskImageEditorModel::saveCopy(QUrl target, std::optional<QByteArray> replacing) {
    // The working copy's bytes are held here for the whole write.
    const QByteArray image = contents_.bytes;
    // An empty but existing file has a value and counts as a replacement; only an absent one
    // demands a new file.
    const bool requireNew = !replacing.has_value();
    QCoro::Task<> writing = machine_->saveDiskEditorImageCopy(image, std::move(target), sourceURL_,
                                                              std::move(replacing), requireNew);
    co_await writing;
    // Saving a copy does not go through commit, so the undo history stays as it was and unapplied
    // edits remain unapplied.
    setNotice(QStringLiteral("Saved edited copy. The original disk is unchanged."));
}

// ---- Apply and close --------------------------------------------------------------------------

void DiskImageEditorModel::apply() {
    // With nothing changed there is nothing to apply, and no question is shown.
    if (busy_ || !changed() || !canApply())
        return;
    // The wording comes from the host for this session, so the question can suit the kind of disk
    // being edited.
    const DiskEditorPresentation texts = presentation();
    DiskEditorUI::Alert alert =
        DiskEditorUI::alert(texts.applyConfirmationTitle, texts.applyConfirmationMessage,
                            {texts.applyConfirmationAction, QStringLiteral("Cancel")});
    work([this, alert = std::move(alert)] { return applyTask(alert); });
}

QCoro::Task<> DiskImageEditorModel::applyTask(DiskEditorUI::Alert alert) {
    QCoro::Task<bool> asking = confirm(std::move(alert), 0);
    if (!co_await asking)
        co_return;
    // Sends the complete image, not a list of edits.
    QCoro::Task<> applying = machine_->applyDiskEditor(*session_, contents_.bytes, true);
    co_await applying;
    // Set only after the host accepted the image. runWork sees the flag and calls onFinished; if
    // applying throws, the flag stays false and the editor remains open with the error.
    finishing_ = true;
}

void DiskImageEditorModel::close() {
    // Closing is itself a unit of work, so it cannot interrupt a running commit or export.
    if (busy_)
        return;
    work([this] { return closeTask(); });
}

QCoro::Task<> DiskImageEditorModel::closeTask() {
    if (changed()) {
        // The accepting index is 1 here, unlike the other questions, because button 0 is Keep
        // Editing. If the UI is gone, confirm returns false and the edits are kept.
        QCoro::Task<bool> asking = confirm(
            DiskEditorUI::alert(QStringLiteral("Discard unapplied disk edits?"),
                                QStringLiteral("The original disk is unchanged. Any separately exported "
                                               "files or edited copy you saved are kept."),
                                {QStringLiteral("Keep Editing"), QStringLiteral("Discard Changes")}),
            1);
        if (!co_await asking)
            co_return;
    }
    // The host is told before finishing_ is set, so a failure to cancel leaves the editor open
    // with an error.
    if (session_ && machine_) {
        QCoro::Task<> cancelling = machine_->cancelDiskEditor(*session_);
        co_await cancelling;
    }
    finishing_ = true;
}
