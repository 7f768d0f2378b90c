/*
 * Both functions work on the given strings alone; the file system is not consulted.
 */
#include "ui/Panels/PanelStrings.h"

namespace panelText {

QString abbreviatingHome(const QString& path, const QString& home) {
    QString base = home;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    if (base.isEmpty() || base == QStringLiteral("/")) {
        return path;
    }
    if (path == base) {
        return QStringLiteral("~");
    }
    // The added slash makes the match end at a folder boundary: with home "/home/ann", the path
    // "/home/anna/x" stays whole.
    if (path.startsWith(base + QLatin1Char('/'))) {
        return QStringLiteral("~") + path.mid(base.size());
    }
    return path;
}

QString printerDisplayName(const QString& name) {
    QString shown = name;
    return shown.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace panelText
