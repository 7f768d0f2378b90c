#pragma once

// Shared pieces of the editor tests: one application object, tasks awaited to their value or
// failure text, small images, and files in a temporary folder.

#include "TemporaryFolder.h"
#include "VolumeBuilders.h"
#include "platform/UserMessage.h"

#include "editor/DiskEditorFailure.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "TestApplication.h"
#include <optional>

namespace editortest {

inline QCoreApplication& application() {
    return testApplication();
}

template <typename T> struct Awaited {
    std::optional<T> value;
    QString failure; // empty when the task succeeded
};

// Failures are caught inside a coroutine: a task that throws is never handed to waitFor.
template <typename T> QCoro::Task<Awaited<T>> catching(QCoro::Task<T> task) {
    Awaited<T> result;
    try {
        T value = co_await task;
        result.value = std::move(value);
    } catch (...) {
        result.failure = userMessage(std::current_exception());
    }
    co_return result;
}

inline QCoro::Task<QString> catchingVoid(QCoro::Task<> task) {
    QString failure;
    try {
        co_await task;
    } catch (...) {
        failure = userMessage(std::current_exception());
    }
    co_return failure;
}

template <typename T> Awaited<T> await(QCoro::Task<T>&& task) {
    application();
    return QCoro::waitFor(catching(std::move(task)));
}

// The failure text of a task without a value; empty when it succeeded.
inline QString awaitVoid(QCoro::Task<>&& task) {
    application();
    return QCoro::waitFor(catchingVoid(std::move(task)));
}

inline QByteArray asData(const volumes::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray hashOf(const QString& path) {
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

// An OS-9 volume of 630 sectors: CMDS/ (shell), EMPTY/, readme.
inline volumes::Bytes smallOs9() {
    volumes::Os9Builder b(630);
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    b.addFile(cmds, "shell", volumes::Bytes(600, 's'));
    b.addDirectory(b.root(), "EMPTY");
    b.addFile(b.root(), "readme", volumes::Bytes(300, 'r'));
    return b.bytes();
}

inline QUrl fileURL(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

} // namespace editortest
