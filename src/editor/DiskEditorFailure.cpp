/*
 * Builds the texts that the editor's exceptions carry.
 */
#include "editor/DiskEditorFailure.h"

#include "common/FileFailure.h"

#include <cstring>

// The UTF-8 copy gives what() a pointer that stays valid as long as the exception. It is made from
// message_, which therefore has to stay declared before what_.
DiskEditorError::DiskEditorError(QString message)
    : message_(std::move(message)), what_(message_.toStdString()) {}

DiskEditorEngineFailure::DiskEditorEngineFailure(const YarrowDiskImageEditorError& error)
    : DiskEditorError(error.localizedDescription) {}

DiskEditorFileFailure DiskEditorFileFailure::fromErrno(int errorNumber, const QString& path) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errorNumber));
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    return DiskEditorFileFailure(path.isEmpty() ? reason + QLatin1Char('.')
                                                : QStringLiteral("“%1”: %2.").arg(path, reason));
}

DiskEditorCancellation::DiskEditorCancellation()
    : DiskEditorError(QStringLiteral("The operation was cancelled.")) {}
