// Fuzz target: a text manual's bytes as the manual reader decodes them.
//
// An input is the file's bytes (decodeManualText). Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - the bytes are refused exactly when they are empty, over the size limit or hold a control byte
//   other than tab, line feed, form feed, carriage return and substitute;
// - a shown text holds no carriage return, form feed or substitute, and no other control
//   character than tab and line feed;
// - a shown text, written as UTF-8, reads back as itself (the decoding is settled after one pass).

#include "library/ManualTextDecoding.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "manual text invariant violated: %s\n", what);
    std::abort();
}

bool refusedByRule(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > library::largestManualText) {
        return true;
    }
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0C && value != 0x0D &&
            value != 0x1A) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QString> text = library::decodeManualText(bytes);
    if (text.has_value() == refusedByRule(bytes)) {
        violated(text ? "bytes the rule refuses were shown" : "bytes the rule accepts were refused");
    }
    if (!text) {
        return 0;
    }
    for (const QChar c : *text) {
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n') {
            violated("a shown text holds a control character other than tab and line feed");
        }
    }
    const QByteArray again = text->toUtf8();
    if (!again.isEmpty() && again.size() <= library::largestManualText) {
        const std::optional<QString> reread = library::decodeManualText(again);
        if (!reread || *reread != *text) {
            violated("a shown text does not read back as itself");
        }
    }
    return 0;
}
