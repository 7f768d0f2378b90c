#include "ui/Editor/DiskEditorDragFiles.h"

#include "ui/Editor/DiskEditorDragFolder.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/DiskEditorFailure.h"
#include "editor/DiskImageEditorStore.h"

#include <QDir>
#include <QPointer>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A name from the disk image used as a file name here: one plain component, nothing that
// could name another folder.
bool safeFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString failureText(const std::exception& failure) {
    if (const auto* editor = dynamic_cast<const DiskEditorError*>(&failure))
        return userMessage(*editor);
    return QString::fromLocal8Bit(failure.what());
}

QString dragFailure(const QString& name, const QString& reason) {
    return QStringLiteral("\u201C%1\u201D could not be dragged out. %2").arg(name, reason);
}

} // namespace

// What writing the dragged files has come to; shared with the writing, which may outlive the drag.
struct DiskEditorDragFiles::Progress {
    QList<QUrl> written;
    bool finished = false;
    QPointer<DiskEditorDragFiles> drag;
};

namespace {

// Reads each file from a private copy of the snapshot and writes it (both off the main thread),
// one after another; a failure is reported and the others are still written.
QCoro::Task<> writeFiles(DiskEditorDragFiles::Source source, QList<QUrl> targets,
                         std::shared_ptr<DiskEditorDragFiles::Progress> progress) {
    const auto report = [&source](const QString& message) {
        if (source.reportFailure)
            source.reportFailure(message);
    };
    std::shared_ptr<DiskImageEditorStore> store;
    QString openFailure;
    try {
        QCoro::Task<std::shared_ptr<DiskImageEditorStore>> opening =
            DiskImageEditorStore::open(source.snapshot, source.volumeID);
        store = co_await opening;
    } catch (const std::exception& failure) {
        openFailure = failureText(failure);
    }
    int next = 0;
    for (const DiskEditorEntry& entry : source.files) {
        if (!safeFileName(entry.name))
            continue;
        const QUrl target = targets.value(next++);
        if (!store) {
            report(dragFailure(entry.name, openFailure));
            continue;
        }
        try {
            QCoro::Task<QByteArray> reading = store->read(entry.path);
            QByteArray bytes = co_await reading;
            QCoro::Task<> writing =
                source.host->savePromisedDiskEditorExport(bytes, target, source.sourceURL);
            co_await writing;
            progress->written.append(target);
        } catch (const std::exception& failure) {
            report(dragFailure(entry.name, failureText(failure)));
        }
    }
    progress->finished = true;
    if (progress->drag)
        emit progress->drag->finished();
}

} // namespace

DiskEditorDragFiles::DiskEditorDragFiles(Source source)
    : source_(std::move(source)), progress_(std::make_shared<Progress>()) {
    progress_->drag = this;
    std::optional<QString> folder;
    if (source_.host && source_.folder && !source_.files.isEmpty())
        folder = source_.folder->folderForDrag();
    if (!folder) {
        progress_->finished = true;
        return;
    }
    for (const DiskEditorEntry& entry : source_.files)
        if (safeFileName(entry.name))
            promised_.append(QUrl::fromLocalFile(QDir(*folder).filePath(entry.name)));
    // The writing starts now and runs off the main thread; a receiver's request is answered at once.
    writeFiles(source_, promised_, progress_);
}

DiskEditorDragFiles::~DiskEditorDragFiles() = default;

QStringList DiskEditorDragFiles::formats() const {
    QStringList list;
    if (source_.payload)
        list.append(QString(DiskEditorDragPayload::kMimeType));
    if (!source_.files.isEmpty())
        list.append(kUriList);
    return list;
}

bool DiskEditorDragFiles::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QList<QUrl> DiskEditorDragFiles::writtenFiles() const {
    return progress_->written;
}

bool DiskEditorDragFiles::writingFinished() const {
    return progress_->finished;
}

QVariant DiskEditorDragFiles::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == QLatin1String(DiskEditorDragPayload::kMimeType) && source_.payload)
        return *source_.payload;
    if (mimeType != kUriList)
        return QVariant();
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl& url : promised_)
            text += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(text)) : QVariant(text);
    }
    QList<QVariant> urls;
    for (const QUrl& url : promised_)
        urls.append(url);
    return urls;
}
