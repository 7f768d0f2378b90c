/*
 * Checks how manual bytes become display text, and which bytes are turned away. decodeManualText
 * reports a refusal as an empty optional, while the model's static decodeText throws a failure
 * that userMessage turns into the sentence a reader sees. The tests share no state and need no
 * files or event loop.
 */
#include <gtest/gtest.h>

#include "QtTestApplication.h"
#include "library/ManualTextDecoding.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "library/SoftwareLibraryManualModel.h"

using library::decodeManualText;

TEST(ManualTextDecoding, TurnsLineEndsFormFeedsAndSubstitutesIntoPlainLines) {
    // A lone \r and a \r\n pair each become one newline, so "x\r\r\ny" gives two: one for the
    // first \r, one for the pair. A form feed becomes two newlines and 0x1A is dropped. The
    // literal is split before "e" because a hex escape would otherwise take that letter as another
    // digit.
    const std::pair<QByteArray, QString> cases[] = {
        {"x\r\r\ny", "x\n\ny"},
        {"a\r\nb\rc\fd\x1a"
         "e",
         "a\nb\nc\n\nde"},
        {"tab\there\n", "tab\there\n"},
        {"page one\fpage two", "page one\n\npage two"},
        {"caf\xE9", QStringLiteral("caf\u00e9")},     // not UTF-8: Latin-1
        {"caf\xC3\xA9", QStringLiteral("caf\u00e9")}, // UTF-8
        {"\x7f\xff", QStringLiteral("\u007f\u00ff")}, // bytes from 0x7F up are allowed
    };
    for (const auto& [bytes, expected] : cases) {
        const std::optional<QString> text = decodeManualText(bytes);
        ASSERT_TRUE(text.has_value()) << bytes.toHex().toStdString();
        EXPECT_EQ(*text, expected) << bytes.toHex().toStdString();
    }
}

TEST(ManualTextDecoding, RefusesBinaryEmptyAndOversizedManuals) {
    // The explicit length 9 keeps the zero byte inside the array; without it the array would end
    // at "text", which is plain text.
    const QByteArray refused[] = {
        QByteArray(),
        QByteArray("text\0more", 9),
        QByteArray("\x1b[1mbold"),
        QByteArray("bell\x07"),
        QByteArray(library::largestManualText + 1, 'a'),
    };
    for (const QByteArray& bytes : refused) {
        EXPECT_FALSE(decodeManualText(bytes).has_value()) << bytes.left(16).toHex().toStdString();
    }
    // Exactly the largest size is still accepted, so the limit is inclusive.
    EXPECT_TRUE(decodeManualText(QByteArray(library::largestManualText, 'a')).has_value());
}

TEST(ManualTextDecoding, TheModelRefusesWithTheDownloadSentence) {
    try {
        library::SoftwareLibraryManualModel::decodeText(QByteArray("\x1b", 1));
        FAIL() << "escape accepted";
    } catch (const library::SoftwareLibraryManualFailure& failure) {
        EXPECT_EQ(library::userMessage(failure),
                  QStringLiteral("The manual could not be downloaded. Please try again."));
    }
}
