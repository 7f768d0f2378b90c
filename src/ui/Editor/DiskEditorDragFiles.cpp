#include "ui/Editor/DiskEditorDragFiles.h"

#include "ui/Editor/DiskEditorDragFolder.h"

#include "editor/DiskEditorDragPayload.h"
#include "editor/DiskImageEditorStore.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// A name from the disk image used as a file name here: one plain component, nothing that
// could name another folder.
bool safeFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// What writing the dragged files came to, and the loop waiting for it.
struct DragWrite {
    QList<QUrl> written;
    bool done = false;
    QPointer<QEventLoop> waiting; // the loop the receiver's request runs while the files are written

    void finish() {
        done = true;
        if (waiting)
            waiting->quit();
    }
};

QCoro::Task<> writeFiles(DiskEditorDragFiles::Source source, QString folder,
                         std::shared_ptr<DragWrite> outcome) {
    std::shared_ptr<DiskImageEditorStore> store;
    try {
        QCoro::Task<std::shared_ptr<DiskImageEditorStore>> opening =
            DiskImageEditorStore::open(source.snapshot, source.volumeID);
        store = co_await opening;
    } catch (const std::exception&) {
        outcome->finish();
        co_return;
    }
    for (const DiskEditorEntry& entry : source.files) {
        if (!safeFileName(entry.name))
            continue;
        const QUrl target = QUrl::fromLocalFile(QDir(folder).filePath(entry.name));
        try {
            QCoro::Task<QByteArray> reading = store->read(entry.path);
            QByteArray bytes = co_await reading;
            QCoro::Task<> writing =
                source.host->savePromisedDiskEditorExport(bytes, target, source.sourceURL);
            co_await writing;
            outcome->written.append(target);
        } catch (const std::exception&) {
            // This file is left out; the others are still written.
        }
    }
    outcome->finish();
}

} // namespace

DiskEditorDragFiles::DiskEditorDragFiles(Source source) : source_(std::move(source)) {}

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
    writeOnce();
    return *written_;
}

void DiskEditorDragFiles::writeOnce() const {
    if (written_)
        return;
    written_ = QList<QUrl>();
    if (!source_.host || !source_.folder || source_.files.isEmpty())
        return;
    const std::optional<QString> folder = source_.folder->folderForDrag();
    if (!folder)
        return;
    // The receiver waits for the list; the event loop keeps running meanwhile, so the guest
    // is still served and the window still redraws.
    auto outcome = std::make_shared<DragWrite>();
    writeFiles(source_, *folder, outcome);
    if (!outcome->done) {
        QEventLoop loop;
        outcome->waiting = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    written_ = outcome->written;
}

QVariant DiskEditorDragFiles::retrieveData(const QString& mimeType, QMetaType type) const {
    if (mimeType == QLatin1String(DiskEditorDragPayload::kMimeType) && source_.payload)
        return *source_.payload;
    if (mimeType != kUriList)
        return QVariant();
    writeOnce();
    if (type.id() == QMetaType::QByteArray || type.id() == QMetaType::QString) {
        QByteArray text;
        for (const QUrl& url : *written_)
            text += url.toEncoded() + "\r\n";
        return type.id() == QMetaType::QString ? QVariant(QString::fromUtf8(text)) : QVariant(text);
    }
    QList<QVariant> urls;
    for (const QUrl& url : *written_)
        urls.append(url);
    return urls;
}
