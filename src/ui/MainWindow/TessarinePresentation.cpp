/*
 * Converts the choice of presentation to its stored word and its title, and a stored word back to
 * the choice.
 */
#include "ui/MainWindow/TessarinePresentation.h"

namespace TessarinePresentations {

QString rawValue(TessarinePresentation presentation) {
    return presentation == TessarinePresentation::full ? QStringLiteral("full") : QStringLiteral("system");
}

QString title(TessarinePresentation presentation) {
    return presentation == TessarinePresentation::full ? QStringLiteral("Full") : QStringLiteral("System");
}

TessarinePresentation fromStored(const QString& stored) {
    // The match is exact: "full" gives the Full presentation, while its title "Full" gives System.
    return stored == QLatin1String("full") ? TessarinePresentation::full : TessarinePresentation::system;
}

} // namespace TessarinePresentations
