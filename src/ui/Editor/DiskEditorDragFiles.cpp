/*
 * Writes the dragged files to disk, then offers them as drag data. The coroutine write() collects
 * the URLs of the files that succeeded, and an object built from such a list, with an optional
 * internal payload, serves it to receivers. The announced formats and the data returned depend on
 * the same two fields, so a format is listed only when there is something to return for it.
 */
#include "ui/Editor/DiskEditorDragFiles.h"

#include "ui/Editor/DiskEditorDragFolder.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/DiskEditorFailure.h"
#include "editor/DiskImageEditorStore.h"
#include "platform/UserMessage.h"

#include <QDir>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A name from the disk image used as a file name here: one plain component, nothing that
// could name another folder.
bool safeFileName(const QString& name) {
    // For example "disk.txt" and "..a" pass, while "..", "a/b" and an empty name are refused.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString dragFailure(const QString& name, const QString& reason) {
    return QStringLiteral("\u201C%1\u201D could not be dragged out. %2").arg(name, reason);
}

} // namespace

// The source is taken by value, so the coroutine itself keeps the store, host and folder alive
// while it is suspended. The caller shares `written` and finds the results there after the task
// ends.
QCoro::Task<> DiskEditorDragFiles::write(Source source, std::shared_ptr<QList<QUrl>> written) {
    if (!source.store || !source.host || !source.folder)
        co_return;
    // Asked for once, before the loop, so the files of one drag share a folder.
    const std::optional<QString> folder = source.folder->folderForDrag();
    if (!folder)
        co_return;
    for (const DiskEditorEntry& entry : source.files) {
        if (!safeFileName(entry.name))
            continue;
        const QUrl target = QUrl::fromLocalFile(QDir(*folder).filePath(entry.name));
        // The try block is inside the loop, so one failure is reported and the next file still
        // gets its turn.
        try {
            QCoro::Task<QByteArray> reading = source.store->read(entry.path);
            QByteArray bytes = co_await reading;
            QCoro::Task<> writing =
                source.host->savePromisedDiskEditorExport(std::move(bytes), target, source.sourceURL);
            co_await writing;
            // Reached only when both the read and the write ended without an exception, so a
            // failed file never enters the list.
            written->append(target);
        } catch (const std::exception&) {
            if (source.reportFailure)
                source.reportFailure(dragFailure(entry.name, userMessage(std::current_exception())));
        }
    }
}

DiskEditorDragFiles::DiskEditorDragFiles(QList<QUrl> files, std::optional<QByteArray> payload)
    : files_(std::move(files)), payload_(std::move(payload)) {}

DiskEditorDragFiles::~DiskEditorDragFiles() = default;

QStringList DiskEditorDragFiles::formats() const {
    QStringList list;
    if (payload_)
        list.append(QString(DiskEditorDragPayload::kMimeType));
    if (!files_.isEmpty())
        list.append(kUriList);
    return list;
}

bool DiskEditorDragFiles::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

// The requested type picks the form of the file list: bytes or a string give uri-list text,
// anything else gives a list of URL values. An invalid QVariant means that the format is not
// carried.
QVariant DiskEditorDragFiles::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == QLatin1String(DiskEditorDragPayload::kMimeType) && payload_)
        return *payload_;
    if (mimeType != kUriList || files_.isEmpty())
        return QVariant();
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl& url : files_)
            text += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(text)) : QVariant(text);
    }
    QList<QVariant> urls;
    for (const QUrl& url : files_)
        urls.append(url);
    return urls;
}
