#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// Running the real program apart from the user's own files: its home, XDG and temporary folders
// made empty inside a temporary folder, owner-only as the program wants its private folders.

// The five folders, made, by the variable that names each.
inline std::vector<std::pair<QString, QString>> privateHomeFolders(const QTemporaryDir& folder) {
    std::vector<std::pair<QString, QString>> folders;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        folders.emplace_back(QString::fromUtf8(name), path);
    }
    return folders;
}

// For the program started as a child: the folders, the offscreen platform, no test-run marker
// (an ordinary launch), and the companion's folder inside `folder`.
inline QProcessEnvironment isolatedProgramEnvironment(const QTemporaryDir& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, path] : privateHomeFolders(folder)) {
        environment.insert(name, path);
    }
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("TESSARINE_TEST_RUN"));
    environment.insert(QStringLiteral("TESSARINE_COMPANION_FOLDER"),
                       folder.filePath(QStringLiteral("companion")));
    return environment;
}

// For the program run inside this process: the folders in this process's own environment, and no
// test-run marker.
inline void isolateThisProcess(const QTemporaryDir& folder) {
    for (const auto& [name, path] : privateHomeFolders(folder)) {
        qputenv(name.toUtf8().constData(), path.toUtf8());
    }
    qunsetenv("TESSARINE_TEST_RUN");
}
