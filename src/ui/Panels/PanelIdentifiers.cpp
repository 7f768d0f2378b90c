/*
 * Builds the object names that depend on a title or number, reducing titles to lower-case,
 * hyphenated form through slug.
 */
#include "ui/Panels/PanelIdentifiers.h"

namespace panelId {

// A run of other characters gives one hyphen, and none at the start or end: " Bytes / Sec."
// becomes "bytes-sec". A title without letters or digits gives an empty string.
QString slug(const QString& title) {
    QString out;
    for (const QChar c : title.toLower()) {
        if (c.isLetterOrNumber()) {
            out += c;
        } else if (!out.isEmpty() && !out.endsWith(QLatin1Char('-'))) {
            out += QLatin1Char('-');
        }
    }
    while (out.endsWith(QLatin1Char('-'))) {
        out.chop(1);
    }
    return out;
}

QString statTile(const QString& title) {
    return QStringLiteral("tessarine-stat-") + slug(title);
}

QString channel(int number, const QString& part) {
    QString name = QStringLiteral("tessarine-channel-") + QString::number(number);
    if (!part.isEmpty()) {
        name += QLatin1Char('-') + part;
    }
    return name;
}

QString badge(const QString& card, const QString& title) {
    return card + QLatin1Char('-') + slug(title);
}

} // namespace panelId
