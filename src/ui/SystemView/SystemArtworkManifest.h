#pragma once

#include <QByteArray>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The System view's artwork manifest: the tower picture, its width in manifest units, and its bays
// (drive number, picture and label frames, picture per state).
struct SystemArtworkManifest {
    struct Bay {
        int drive = 0;
        QRectF frame;
        QRectF labelFrame;
        QMap<QString, QString> assets; // "empty", "loaded", "read", "write"
    };
    QString towerAsset;
    double towerWidth = 0;
    std::vector<Bay> bays;

    // Decodes and checks a manifest: every key present with its type, a width above zero, frames of
    // at least four numbers (further ones ignored), drive numbers unique, each bay with an "empty"
    // picture or a picture for every state, and every named picture available (hasPicture). Anything
    // else gives none, so a broken manifest shows the unavailable state instead of a broken scene.
    static std::optional<SystemArtworkManifest> decode(const QByteArray& json,
                                                       const std::function<bool(const QString&)>& hasPicture);
    // The bundled manifest, read and checked once per process; none when it is unusable.
    static const std::optional<SystemArtworkManifest>& shared();

    // Every picture name the manifest uses.
    QStringList pictureNames() const;
    // The bay's picture for a state, its "empty" picture when it has none for the state.
    static QString bayPicture(const Bay& bay, const QString& state);
};
