#pragma once

#include <QString>
#include <array>

// The main window's two presentations: the Full one with its pages, and the pictured System one.
enum class TessarinePresentation { full, system };

namespace TessarinePresentations {

inline constexpr std::array<TessarinePresentation, 2> all{TessarinePresentation::full,
                                                          TessarinePresentation::system};
// The user-defaults key that keeps the choice across launches.
inline const QString settingsKey = QStringLiteral("tessarinePresentation");

// "full" or "system".
QString rawValue(TessarinePresentation presentation);
// "Full" or "System".
QString title(TessarinePresentation presentation);
// The stored value; the System presentation for a missing or unknown one.
TessarinePresentation fromStored(const QString& rawValue);

} // namespace TessarinePresentations
