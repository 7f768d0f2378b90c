/*
 * Turns dotted text into three bounded numbers, with decimalPart checking each piece; one bad
 * piece rejects the whole text.
 */
#include "updates/AppUpdateVersion.h"

#include <QStringList>

namespace updates {
std::optional<std::int64_t> decimalPart(const QString& text, std::int64_t limit) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        // The value was at most the limit before this step, so with 999,999 it reaches at most
        // 9,999,999 here.
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit) {
            return std::nullopt; // also stops long runs of digits before they overflow
        }
    }
    return value;
}
} // namespace updates

std::optional<AppUpdateVersion> AppUpdateVersion::fromText(const QString& text) {
    // Keeping empty parts makes "1.2..3" four pieces, which fails, where skipping them would let
    // it pass as 1.2.3.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() != 3 || text.size() > 32) {
        return std::nullopt;
    }
    std::array<std::int64_t, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        auto value = updates::decimalPart(pieces[i], 999'999);
        if (!value) {
            return std::nullopt;
        }
        parts[static_cast<std::size_t>(i)] = *value;
    }
    return AppUpdateVersion(parts);
}
