#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "TestApplication.h"
#include "profiles/TessarineProfileState.h"

// Waits for a store or runtime job (they run on threads of their own, so no event loop is needed).
template <typename T> T resultOf(QFuture<T> future) {
    future.waitForFinished();
    return future.result();
}

inline QByteArray readFileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

// A state of named profiles with default settings; the first is active and default.
inline TessarineProfileState stateWithProfiles(const QStringList& names) {
    TessarineProfileState state;
    for (const QString& name : names) {
        state.profiles.append({QUuid::createUuid(), name, {}});
    }
    state.activeProfileID = state.profiles.first().id;
    state.defaultProfileID = state.profiles.first().id;
    return state;
}

// The application object of the test program (made here unless the test main made one), so
// coroutines and queued calls can run.
inline QCoreApplication& application() {
    return testApplication();
}
