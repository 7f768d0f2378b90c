#pragma once

#include <QString>

// The connection sheet's working field values. The root view keeps them for as long as it
// lives, so they survive closing and reopening the sheet; the link controls overwrite them from
// the drivers when they appear.
struct ConnectionSelections {
    QString portName = QStringLiteral("NONE");
    QString baudRate = QStringLiteral("57600");
    QString ipAddress = QStringLiteral("127.0.0.1");
    QString ipPort = QStringLiteral("6809");
};
