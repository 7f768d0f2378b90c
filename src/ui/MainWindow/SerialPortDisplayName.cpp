#include "ui/MainWindow/SerialPortDisplayName.h"

#include <QStringList>

QString serialPortDisplayName(const QString& portPath) {
    if (portPath.isEmpty() || portPath == QLatin1String("NONE")) {
        return QStringLiteral("No serial device selected");
    }
    // The last path component; trailing separators do not count ("/dev/ttyS0/" is ttyS0).
    QString path = portPath;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString component = (slash < 0 || path.size() == 1) ? path : path.mid(slash + 1);

    // Split once at the first ".", dropping empty pieces; the last piece remains.
    const qsizetype dot = component.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        return component;
    }
    const QString before = component.left(dot);
    const QString after = component.mid(dot + 1);
    if (!after.isEmpty()) {
        return after;
    }
    return before.isEmpty() ? component : before;
}
