/*
 * Spells a transport as the word recovery file names use.
 */
#include "profiles/TessarineProfileSettings.h"

QString TessarineProfileSettings::rawValue(ConnectionType type) {
    return type == ConnectionType::network ? QStringLiteral("network") : QStringLiteral("serial");
}
