/*
 * Reads JSON strictly for the update records: documentObject parses the bytes, and the other
 * readers each take one field from an object. They get the value through field, which insists that
 * the key is there, and then check its type. Failures are thrown as AppUpdateDecodingError, and
 * keys that no reader asks for go unnoticed.
 */
#include "updates/AppUpdateJSONFields.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>
#include <cmath>

#include "updates/AppUpdateError.h"

namespace updates::json {
namespace {
QJsonValue field(const QJsonObject& object, const char* key) {
    QJsonValue value = object.value(QLatin1String(key));
    // An explicit JSON null is not undefined; it passes here and fails the caller's type check.
    if (value.isUndefined()) {
        throw AppUpdateDecodingError(std::string("missing field ") + key);
    }
    return value;
}

[[noreturn]] void wrongType(const char* key) {
    throw AppUpdateDecodingError(std::string("wrong type of field ") + key);
}
} // namespace

QString requiredString(const QJsonObject& object, const char* key) {
    QJsonValue value = field(object, key);
    if (!value.isString()) {
        wrongType(key);
    }
    return value.toString();
}

std::int64_t requiredInteger(const QJsonObject& object, const char* key) {
    QJsonValue value = field(object, key);
    if (!value.isDouble()) {
        wrongType(key);
    }
    // The double serves only for the checks: 3.0 passes, 3.5 and 1e19 do not.
    const double number = value.toDouble();
    // Whole numbers only, within the signed 64-bit range.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) >= 9.2e18) {
        wrongType(key);
    }
    // Reads the stored value again instead of casting the double, which would lose the last digits
    // of integers above 2^53.
    return value.toInteger();
}

QJsonObject requiredObject(const QJsonObject& object, const char* key) {
    QJsonValue value = field(object, key);
    if (!value.isObject()) {
        wrongType(key);
    }
    return value.toObject();
}

QString requiredURL(const QJsonObject& object, const char* key) {
    QString text = requiredString(object, key);
    // Only the form is checked here; scheme and host are left to AppUpdateRelease::trustedURL.
    if (text.isEmpty() || !QUrl(text, QUrl::StrictMode).isValid()) {
        throw AppUpdateDecodingError(std::string("not an address: field ") + key);
    }
    return text;
}

QJsonObject documentObject(const QByteArray& bytes) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw AppUpdateDecodingError("the answer is not a JSON object");
    }
    return document.object();
}
} // namespace updates::json
