/*
 * Picks the unit by decimal thresholds and formats the count, rounding kilobytes to whole numbers
 * and keeping fewer decimals for megabytes than for gigabytes.
 */
#include "editor/DiskEditorByteCount.h"

#include <QLocale>

QString diskEditorByteCount(std::int64_t bytes) {
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    const QLocale c = QLocale::c();
    // Rounding can reach the next unit's threshold: 999999 gives "1000 KB".
    if (bytes < 1000000)
        return QStringLiteral("%1 KB").arg(qRound64(double(bytes) / 1e3));
    const auto trimmed = [&](double value, int decimals) {
        QString text = c.toString(value, 'f', decimals);
        // Requiring a point protects whole numbers: "2.50" becomes "2.5" and "10.0" becomes "10".
        while (text.contains(QLatin1Char('.')) &&
               (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
            text.chop(1);
        return text;
    };
    if (bytes < 1000000000)
        return QStringLiteral("%1 MB").arg(trimmed(double(bytes) / 1e6, 1));
    return QStringLiteral("%1 GB").arg(trimmed(double(bytes) / 1e9, 2));
}
