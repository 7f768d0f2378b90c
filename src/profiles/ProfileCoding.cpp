/*
 * Converts the profile state to indented JSON and back. Reading parses the bytes into a top
 * object, then walks down through small typed readers that each fetch one key, check its JSON type
 * and throw DecodingError on a mismatch. A dotted path travels along with each object, so the
 * message can name the place of the bad value. Writing builds the same tree from the inside out,
 * and its key names and value forms must stay in step with the readers, or a written file could
 * not be read again.
 */
#include "profiles/ProfileCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <limits>

namespace profileCoding {
namespace {

using Settings = TessarineProfileSettings;

[[noreturn]] void fail(const QString& path, const char* problem) {
    throw DecodingError(
        QStringLiteral("The value at “%1” %2.").arg(path, QString::fromLatin1(problem)).toStdString());
}

// The path is empty for the top object, so its keys stand alone: "profiles", but
// "profiles[0].settings" for a key one level down.
QString childPath(const QString& path, const char* key) {
    return path.isEmpty() ? QString::fromLatin1(key) : path + QLatin1Char('.') + QLatin1String(key);
}

// A key whose value is null counts as present here; the caller's type check then refuses it with
// its own message instead of "is missing".
QJsonValue required(const QJsonObject& object, const QString& path, const char* key) {
    auto found = object.constFind(QLatin1String(key));
    if (found == object.constEnd()) {
        fail(childPath(path, key), "is missing");
    }
    return *found;
}

QJsonObject objectAt(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) {
        fail(path, "is not an object");
    }
    return value.toObject();
}

QJsonArray arrayAt(const QJsonObject& object, const QString& path, const char* key) {
    QJsonValue value = required(object, path, key);
    if (!value.isArray()) {
        fail(childPath(path, key), "is not a list");
    }
    return value.toArray();
}

bool boolAt(const QJsonObject& object, const QString& path, const char* key) {
    QJsonValue value = required(object, path, key);
    if (!value.isBool()) {
        fail(childPath(path, key), "is not true or false");
    }
    return value.toBool();
}

QString stringAt(const QJsonObject& object, const QString& path, const char* key) {
    QJsonValue value = required(object, path, key);
    if (!value.isString()) {
        fail(childPath(path, key), "is not a text");
    }
    return value.toString();
}

// JSON numbers arrive as one type, so isDouble holds for whole numbers as well. A value of 7 gives
// 7 with both fallbacks and passes; 1.5 gives 0 and then 1, and the difference exposes it. A
// single fallback could not be told from a real 0.
qint64 integerAt(const QJsonObject& object, const QString& path, const char* key) {
    QJsonValue value = required(object, path, key);
    if (!value.isDouble()) {
        fail(childPath(path, key), "is not a number");
    }
    // toInteger answers the fallback for a fraction or a number beyond 64 bits: try two fallbacks.
    qint64 first = value.toInteger(0);
    qint64 second = value.toInteger(1);
    if (first != second) {
        fail(childPath(path, key), "is not a whole number in range");
    }
    return first;
}

QUuid uuidAt(const QJsonObject& object, const QString& path, const char* key) {
    QString text = stringAt(object, path, key);
    QUuid id = QUuid::fromString(text);
    // Only the bare 36-character form is accepted (no braces).
    bool nilText = text == QStringLiteral("00000000-0000-0000-0000-000000000000");
    // A failed parse gives the null id, and so does the valid all-zero text, so the text itself
    // decides between them. The length test is needed because fromString also takes the
    // 38-character form with braces.
    if (text.size() != 36 || (id.isNull() && !nilText)) {
        fail(childPath(path, key), "is not a UUID");
    }
    return id;
}

// Reads bytes from their one canonical text. Characters outside Latin-1 become “?”, which is no
// Base64 character and so stops the decoding. The comparison with the re-encoded bytes catches
// stray bits that decoding alone may let through: “QR==” stands for the byte 0x41, which is
// written “QQ==”, so it is refused. An empty text gives empty bytes.
QByteArray base64At(const QJsonObject& object, const QString& path, const char* key) {
    QString text = stringAt(object, path, key);
    QByteArray latin = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Strict standard Base64: padded to whole groups and nothing that re-encodes differently.
    if (latin.size() % 4 != 0 || !decoded || decoded.decoded.toBase64() != latin) {
        fail(childPath(path, key), "is not valid Base64");
    }
    return decoded.decoded;
}

QList<Settings::DiskReference> disksAt(const QJsonObject& object, const QString& path) {
    QList<Settings::DiskReference> disks;
    QJsonArray array = arrayAt(object, path, "disks");
    for (qsizetype index = 0; index < array.size(); ++index) {
        // The index goes into the path, so a bad entry is reported as, for example,
        // "profiles[0].settings.serial.disks[1].driveNumber".
        QString itemPath = QStringLiteral("%1.disks[%2]").arg(path).arg(index);
        QJsonObject disk = objectAt(array.at(index), itemPath);
        // The braces fill DiskReference by position, so this order must follow its members. Drive
        // numbers are neither range-checked nor compared for duplicates.
        disks.append({integerAt(disk, itemPath, "driveNumber"), stringAt(disk, itemPath, "imagePath"),
                      base64At(disk, itemPath, "bookmarkData")});
    }
    return disks;
}

Settings settingsAt(const QJsonObject& object, const QString& path) {
    Settings settings;
    // The type is compared exactly, letter case included. It only selects a connection: both the
    // "serial" and the "network" object must be present and complete whichever is chosen.
    QString type = stringAt(object, path, "connectionType");
    if (type == QLatin1String("serial")) {
        settings.connectionType = Settings::ConnectionType::serial;
    } else if (type == QLatin1String("network")) {
        settings.connectionType = Settings::ConnectionType::network;
    } else {
        fail(childPath(path, "connectionType"), "is neither “serial” nor “network”");
    }
    settings.detailedOpcodeLogging = boolAt(object, path, "detailedOpcodeLogging");
    // Read with value() rather than required(), because this key may be absent. Any value other
    // than null still goes through boolAt, so a text or number is refused rather than read as
    // false.
    QJsonValue mapping = object.value(QLatin1String("hdbDOSMapping"));
    if (mapping.isUndefined() || mapping.isNull()) {
        settings.hdbDOSMapping = false;
    } else {
        settings.hdbDOSMapping = boolAt(object, path, "hdbDOSMapping");
    }

    QString serialPath = childPath(path, "serial");
    QJsonObject serial = objectAt(required(object, path, "serial"), serialPath);
    settings.serial.autoConnect = boolAt(serial, serialPath, "autoConnect");
    settings.serial.baudRate = integerAt(serial, serialPath, "baudRate");
    settings.serial.disks = disksAt(serial, serialPath);
    settings.serial.logging = boolAt(serial, serialPath, "logging");
    settings.serial.portName = stringAt(serial, serialPath, "portName");

    QString networkPath = childPath(path, "network");
    QJsonObject network = objectAt(required(object, path, "network"), networkPath);
    settings.network.autoConnect = boolAt(network, networkPath, "autoConnect");
    settings.network.disks = disksAt(network, networkPath);
    settings.network.ipAddress = stringAt(network, networkPath, "ipAddress");
    qint64 port = integerAt(network, networkPath, "ipPort");
    // Checked while still 64 bits wide, since the cast below would wrap: 4294967296 would become
    // 0. The limit is that of the field's type, so 70000 passes.
    if (port < 0 || port > std::numeric_limits<quint32>::max()) {
        fail(childPath(networkPath, "ipPort"), "is outside the unsigned 32-bit range");
    }
    settings.network.ipPort = static_cast<quint32>(port);
    settings.network.logging = boolAt(network, networkPath, "logging");
    return settings;
}

QJsonObject topObject(const QByteArray& bytes) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(QStringLiteral("The data is not valid JSON (%1 at byte %2).")
                                .arg(error.errorString())
                                .arg(error.offset)
                                .toStdString());
    }
    // Well-formed JSON can still have a list at the top. There is no key to name then, so the path
    // is a fixed word.
    if (!document.isObject()) {
        fail(QStringLiteral("(top)"), "is not an object");
    }
    return document.object();
}

QJsonArray encodeDisks(const QList<Settings::DiskReference>& disks) {
    QJsonArray array;
    for (const auto& disk : disks) {
        array.append(
            QJsonObject{{QStringLiteral("bookmarkData"), QString::fromLatin1(disk.bookmarkData.toBase64())},
                        {QStringLiteral("driveNumber"), disk.driveNumber},
                        {QStringLiteral("imagePath"), disk.imagePath}});
    }
    return array;
}

// Mirrors settingsAt, which accepts just “serial” and “network” as the connection type, so
// rawValue has to give these spellings. The port is widened to qint64 because QJsonValue has no
// constructor for quint32 and the call would be ambiguous.
QJsonObject encodeSettings(const Settings& settings) {
    QJsonObject serial{{QStringLiteral("autoConnect"), settings.serial.autoConnect},
                       {QStringLiteral("baudRate"), settings.serial.baudRate},
                       {QStringLiteral("disks"), encodeDisks(settings.serial.disks)},
                       {QStringLiteral("logging"), settings.serial.logging},
                       {QStringLiteral("portName"), settings.serial.portName}};
    QJsonObject network{{QStringLiteral("autoConnect"), settings.network.autoConnect},
                        {QStringLiteral("disks"), encodeDisks(settings.network.disks)},
                        {QStringLiteral("ipAddress"), settings.network.ipAddress},
                        {QStringLiteral("ipPort"), static_cast<qint64>(settings.network.ipPort)},
                        {QStringLiteral("logging"), settings.network.logging}};
    return {{QStringLiteral("connectionType"), Settings::rawValue(settings.connectionType)},
            {QStringLiteral("detailedOpcodeLogging"), settings.detailedOpcodeLogging},
            {QStringLiteral("hdbDOSMapping"), settings.hdbDOSMapping},
            {QStringLiteral("network"), network},
            {QStringLiteral("serial"), serial}};
}

} // namespace

// The braces must go, because uuidAt accepts exactly 36 characters. It reads either letter case,
// so the upper case matters only for the written form.
QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Profiles form a list, so their order survives a round trip, unlike the order of keys. The state
// is written as given: nothing checks that the active or default id belongs to a listed profile.
QByteArray encode(const TessarineProfileState& state) {
    QJsonArray profiles;
    for (const TessarineProfile& profile : state.profiles) {
        profiles.append(QJsonObject{{QStringLiteral("id"), uuidText(profile.id)},
                                    {QStringLiteral("name"), profile.name},
                                    {QStringLiteral("settings"), encodeSettings(profile.settings)}});
    }
    // QJsonObject keeps its keys sorted, so the written form has them in ascending order.
    QJsonObject top{{QStringLiteral("activeProfileID"), uuidText(state.activeProfileID)},
                    {QStringLiteral("defaultProfileID"), uuidText(state.defaultProfileID)},
                    {QStringLiteral("profiles"), profiles},
                    {QStringLiteral("schemaVersion"), state.schemaVersion}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Looks at no other key, so it can answer for a file whose remaining fields decode would refuse.
// The bytes are still parsed as a whole, and a syntax error anywhere throws.
qint64 decodeVersion(const QByteArray& bytes) {
    return integerAt(topObject(bytes), QString(), "schemaVersion");
}

TessarineProfileState decode(const QByteArray& bytes) {
    QJsonObject top = topObject(bytes);
    TessarineProfileState state;
    state.activeProfileID = uuidAt(top, QString(), "activeProfileID");
    state.defaultProfileID = uuidAt(top, QString(), "defaultProfileID");
    QJsonArray profiles = arrayAt(top, QString(), "profiles");
    for (qsizetype index = 0; index < profiles.size(); ++index) {
        QString path = QStringLiteral("profiles[%1]").arg(index);
        QJsonObject object = objectAt(profiles.at(index), path);
        TessarineProfile profile;
        profile.id = uuidAt(object, path, "id");
        profile.name = stringAt(object, path, "name");
        profile.settings =
            settingsAt(objectAt(required(object, path, "settings"), childPath(path, "settings")),
                       childPath(path, "settings"));
        state.profiles.append(profile);
    }
    // Read last, so a malformed field elsewhere is reported before a bad version. The number is
    // stored without being compared with a supported one; that is left to the caller.
    state.schemaVersion = integerAt(top, QString(), "schemaVersion");
    return state;
}

} // namespace profileCoding
