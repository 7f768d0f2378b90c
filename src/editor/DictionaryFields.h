/*
 * Looks up a key and checks the stored type before converting, so QVariant's own lenient
 * conversions never turn a mismatch into a default value. The numeric readers share one list of
 * accepted types.
 */
#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// Loosely typed values of the backend's dictionaries, read without failing: a missing key or a
// value of another type gives none.
namespace dictionary {

inline std::optional<QString> text(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    // Exact type only: a number is not turned into text.
    if (value.metaType().id() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Bool is left out, so true is not read as 1.
inline bool isNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

inline std::optional<std::int64_t> integer(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    if (!isNumber(value))
        return std::nullopt;
    // The cast drops the fraction, so 2.9 gives 2, whereas QVariant's toLongLong would round it to
    // 3. The result must fit 64 bits.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float)
        return std::int64_t(value.toDouble());
    return value.toLongLong();
}

inline std::optional<double> real(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    if (!isNumber(value))
        return std::nullopt;
    return value.toDouble();
}

inline std::optional<bool> boolean(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    if (value.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace dictionary
