/*
 * Hands out a new subfolder for each drag inside one parent folder, which is made on the first
 * request and given up on close.
 */
#include "ui/Editor/DiskEditorDragFolder.h"

#include "editor/PerUserTemporaryFolder.h"
#include "editor/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>

DiskEditorDragFolder::DiskEditorDragFolder() = default;

DiskEditorDragFolder::~DiskEditorDragFolder() {
    close();
}

std::optional<QString> DiskEditorDragFolder::folderForDrag() {
    if (closed_)
        return std::nullopt;
    if (!folder_) {
        const QString parent = PerUserTemporaryFolder::path();
        if (parent.isEmpty())
            return std::nullopt;
        try {
            folder_ = WorkingFolder::create(parent);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const QString path =
        folder_->path() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // mkdir() fails when the path already exists, so a returned folder is new and empty.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

void DiskEditorDragFolder::close() {
    // Set even when no folder was ever made, so that a later request cannot make one.
    closed_ = true;
    if (folder_) {
        folder_->removeLater();
        folder_.reset();
    }
}
