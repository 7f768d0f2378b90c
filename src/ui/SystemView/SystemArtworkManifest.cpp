/*
 * Reads the JSON description of the tower and its bays into a value that is either complete or
 * absent: the first failed check ends decoding, and no partial result gets out. shared() feeds the
 * bundled resource through decode(), with SystemPictures answering whether a picture exists.
 * bayPicture() later turns a bay's state into a picture name and relies on the fallback that
 * decode() has made sure of.
 */
#include "ui/SystemView/SystemArtworkManifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>

#include "ui/SystemView/SystemPictures.h"

namespace {

// Takes x, y, width and height in that order: [10, 20, 30, 40, 99] gives a 30 by 40 rectangle at
// (10, 20). A missing key, fewer than four entries or a non-number among the first four gives
// none.
std::optional<QRectF> rectFrom(const QJsonValue& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray numbers = value.toArray();
    if (numbers.size() < 4) {
        return std::nullopt;
    }
    for (int i = 0; i < 4; ++i) {
        if (!numbers[i].isDouble()) {
            return std::nullopt;
        }
    }
    return QRectF(numbers[0].toDouble(), numbers[1].toDouble(), numbers[2].toDouble(), numbers[3].toDouble());
}

const QStringList bayStates{QStringLiteral("empty"), QStringLiteral("loaded"), QStringLiteral("read"),
                            QStringLiteral("write")};

} // namespace

std::optional<SystemArtworkManifest>
SystemArtworkManifest::decode(const QByteArray& json, const std::function<bool(const QString&)>& hasPicture) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonValue towerValue = document.object().value(QStringLiteral("tower"));
    // A missing key reads as an undefined value, which is not an object, so missing and wrongly
    // typed entries leave by the same exit. The checks below work the same way.
    if (!towerValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject tower = towerValue.toObject();
    const QJsonValue asset = tower.value(QStringLiteral("asset"));
    const QJsonValue size = tower.value(QStringLiteral("size"));
    const QJsonValue bays = tower.value(QStringLiteral("bays"));
    if (!asset.isString() || !size.isArray() || !bays.isArray()) {
        return std::nullopt;
    }
    const QJsonArray sizes = size.toArray();
    // Only the first entry of "size" is read: [400, 900] gives a width of 400.
    if (sizes.isEmpty() || !sizes[0].isDouble() || !(sizes[0].toDouble() > 0)) {
        return std::nullopt;
    }
    SystemArtworkManifest manifest;
    manifest.towerAsset = asset.toString();
    manifest.towerWidth = sizes[0].toDouble();
    std::set<int> drives;
    for (const QJsonValue& value : bays.toArray()) {
        if (!value.isObject()) {
            return std::nullopt;
        }
        const QJsonObject object = value.toObject();
        const QJsonValue drive = object.value(QStringLiteral("drive"));
        const auto frame = rectFrom(object.value(QStringLiteral("frame")));
        const auto labelFrame = rectFrom(object.value(QStringLiteral("labelFrame")));
        const QJsonValue assets = object.value(QStringLiteral("assets"));
        // toInt() returns 0 for a number that is not whole, so the comparison rejects 1.5 (1.5
        // against 0) and accepts 2.0.
        if (!drive.isDouble() || drive.toDouble() != static_cast<double>(drive.toInt()) || !frame ||
            !labelFrame || !assets.isObject()) {
            return std::nullopt;
        }
        Bay bay;
        bay.drive = drive.toInt();
        bay.frame = *frame;
        bay.labelFrame = *labelFrame;
        const QJsonObject pictures = assets.toObject();
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            if (!it.value().isString()) {
                return std::nullopt;
            }
            // Keys other than the four states are kept too, and their pictures must be available
            // like the rest.
            bay.assets.insert(it.key(), it.value().toString());
        }
        const bool everyState = std::all_of(bayStates.begin(), bayStates.end(),
                                            [&](const QString& state) { return bay.assets.contains(state); });
        // The insertion fails when an earlier bay already used this drive number. A bay that
        // passes the second test has an "empty" picture either way, which bayPicture() needs as
        // its fallback.
        if (!drives.insert(bay.drive).second ||
            (!bay.assets.contains(QStringLiteral("empty")) && !everyState)) {
            return std::nullopt;
        }
        manifest.bays.push_back(std::move(bay));
    }
    // Runs once all bays are in, so that each distinct name is looked up once. Without a
    // hasPicture function the lookup is skipped.
    for (const QString& name : manifest.pictureNames()) {
        if (hasPicture && !hasPicture(name)) {
            return std::nullopt;
        }
    }
    return manifest;
}

const std::optional<SystemArtworkManifest>& SystemArtworkManifest::shared() {
    // The static is initialised on the first call, even with several threads calling. A failure is
    // kept as well: later calls return the same empty result without reading again.
    static const std::optional<SystemArtworkManifest> manifest = [] {
        QFile file(QStringLiteral(":/tessarine/system/SystemArtwork.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::optional<SystemArtworkManifest>();
        }
        return decode(file.readAll(), [](const QString& name) { return SystemPictures::hasPicture(name); });
    }();
    return manifest;
}

// Lists the tower first, then the bays in order. A picture used by several bays or states appears
// once.
QStringList SystemArtworkManifest::pictureNames() const {
    QStringList names{towerAsset};
    for (const Bay& bay : bays) {
        for (const QString& name : bay.assets) {
            if (!names.contains(name)) {
                names << name;
            }
        }
    }
    return names;
}

// For a bay with only an "empty" picture, the state "read" returns that one, as does a state name
// that is not known.
QString SystemArtworkManifest::bayPicture(const Bay& bay, const QString& state) {
    return bay.assets.value(state, bay.assets.value(QStringLiteral("empty")));
}
