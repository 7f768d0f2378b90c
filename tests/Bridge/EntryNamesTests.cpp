// Entry names and image paths: normalization, refusals, and names from hostile disks.
#include "Bridge/BackendFailure.h"
#include "Bridge/BackendFrame.h"
#include "Bridge/EntryNames.h"
#include "Bridge/Image.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace yarrow;

namespace {

const QString kOs9Name = QString::fromUtf8("Use an OS-9 name of 1\u2013"
                                           "29 ASCII characters.");
const QString kDecbName =
    QStringLiteral("Use a Disk BASIC name of up to eight characters and a three-character extension.");
const QString kCharacter = QStringLiteral("The image name contains an unsupported character.");
const QString kRelative = QStringLiteral("Use a relative path inside the image.");
const QString kTooDeep = QStringLiteral("The image path is too deep for this filesystem.");
const QString kRoot = QStringLiteral("Select a file or directory within the image.");

// The normalized name, or the sentence it was refused with.
QString checked(const std::string& component, bool decb) {
    // A refusal inside the lambda leaves result empty and its sentence in error, so one string
    // comparison covers both outcomes. The two can't be confused, since an accepted name has at
    // most 29 characters and the sentences are longer.
    YarrowDiskImageEditorError error;
    auto result = perform(&error, [&] { return name(component, decb); });
    return result ? QString::fromStdString(*result) : error.localizedDescription;
}

// allowRoot matters for the empty path, which names the root: with it the result is the empty
// text, without it kRoot.
QString checkedPath(const QString& path, bool decb, bool allowRoot = false) {
    YarrowDiskImageEditorError error;
    auto result = perform(&error, [&] { return imagePath(path, decb, allowRoot); });
    return result ? QString::fromStdString(*result) : error.localizedDescription;
}

// Joins count copies of part with single slashes and none at either end, so repeated(3, "d") gives
// "d/d/d" and a count of zero gives the empty text.
std::string repeated(size_t count, const std::string& part) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? "/" : "") + part;
    return text;
}

} // namespace

TEST(EntryNames, Os9NamesKeepTheirCase) {
    EXPECT_EQ(checked("Startup", false), QStringLiteral("Startup"));
    // The limit of 29 is inclusive, and the next line shows 30 refused.
    EXPECT_EQ(checked(std::string(29, 'a'), false), QString(29, QLatin1Char('a')));
    EXPECT_EQ(checked(std::string(30, 'a'), false), kOs9Name);
    EXPECT_EQ(checked("", false), kOs9Name);
    EXPECT_EQ(checked(".", false), kOs9Name);
    EXPECT_EQ(checked("..", false), kOs9Name);
    // Just the one-dot and two-dot names are reserved, so three dots are an ordinary name.
    EXPECT_EQ(checked("...", false), QStringLiteral("..."));
    EXPECT_EQ(checked("read me~!", false), QStringLiteral("read me~!"));
}

TEST(EntryNames, DiskBasicNamesAreEightPlusThreeAndUpperCased) {
    struct Case {
        const char* name;
        const char* result; // null: refused with the Disk BASIC name sentence
    };
    // The dot is not counted in either part: ABCDEFGH.TXT is 8 + 3 and passes with 12 characters.
    // It may be left out together with the extension, but a dot with nothing before or after it is
    // refused, and so is a second dot.
    const Case cases[] = {
        {"hello.bas", "HELLO.BAS"},
        {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
        {"ABCDEFGH", "ABCDEFGH"},
        {"*.bas", "*.BAS"},
        {"a b.c", "A B.C"},
        {"ABCDEFGHI", nullptr},
        {"ABCDEFGHI.B", nullptr},
        {".BAS", nullptr},
        {"HELLO.", nullptr},
        {"A.B.C", nullptr},
        {"HELLO.BASIC", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"", nullptr},
        {"ABCDEFGHIJKLM", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checked(c.name, true), c.result ? QString::fromLatin1(c.result) : kDecbName) << c.name;
}

TEST(EntryNames, UnsupportedCharactersAreRefusedInBothFileSystems) {
    // The string with the zero byte needs its explicit length of 3, or the constructor would stop
    // at the zero and test the valid name "a". The \xC3\xA9 entry is one letter in UTF-8, but its
    // two bytes are both above 126.
    for (const std::string& bad : std::vector<std::string>{
             "a,b", "a:b", "a@b", "a\\b", "a/b", std::string("a\0b", 3), std::string("a\nb"),
             std::string("a\x7F"), std::string("\xC3\xA9"), std::string("tab\t")}) {
        EXPECT_EQ(checked(bad, false), kCharacter) << bad;
        // These strings have no dot and fit in eight characters, so the Disk BASIC form rules are
        // met and the character alone causes the refusal.
        EXPECT_EQ(checked(bad.substr(0, 8), true), kCharacter) << bad;
    }
    // The length rule is looked at first.
    EXPECT_EQ(checked(std::string(30, ','), false), kOs9Name);
}

TEST(EntryNames, PathsAreRelativeNamesJoinedBySlashes) {
    EXPECT_EQ(checkedPath(QStringLiteral("CMDS/shell"), false), QStringLiteral("CMDS/shell"));
    // A slash at either end is a fault of the path as a whole and gets the path sentence. A
    // doubled slash in the middle instead yields an empty component, which the name rule refuses.
    EXPECT_EQ(checkedPath(QStringLiteral("/CMDS"), false), kRelative);
    EXPECT_EQ(checkedPath(QStringLiteral("CMDS/"), false), kRelative);
    EXPECT_EQ(checkedPath(QStringLiteral("CMDS//SHELL"), false), kOs9Name);
    EXPECT_EQ(checkedPath(QStringLiteral("CMDS/../SHELL"), false), kOs9Name);
    EXPECT_EQ(checkedPath(QString::fromStdString(repeated(32, "d")), false),
              QString::fromStdString(repeated(32, "d")));
    // 32 components pass and 33 do not, although each name is valid by itself.
    EXPECT_EQ(checkedPath(QString::fromStdString(repeated(33, "d")), false), kTooDeep);
    // A 33rd component that is itself invalid reports the name.
    EXPECT_EQ(checkedPath(QString::fromStdString(repeated(32, "d") + "/.."), false), kOs9Name);
    // The length of the whole path is looked at before its names: this single component is also
    // too long for a name, yet the path sentence is reported.
    EXPECT_EQ(checkedPath(QString::fromStdString(std::string(1025, 'a')), false), kRelative);
    // This path has 35 * 29 letters and 34 slashes, 1049 characters. It is too deep as well, but
    // again the length decides first.
    EXPECT_EQ(checkedPath(QString::fromStdString(repeated(35, std::string(29, 'a'))), false), kRelative);
    EXPECT_EQ(checkedPath(QStringLiteral("hello.bas"), true), QStringLiteral("HELLO.BAS"));
    // A Disk BASIC disk has no subdirectories, so a second component is already too deep.
    EXPECT_EQ(checkedPath(QStringLiteral("A/B"), true), kTooDeep);
    EXPECT_EQ(checkedPath(QString(), true, true), QString());
    EXPECT_EQ(checkedPath(QString(), false, false), kRoot);
    // A backslash does not separate components; it stays inside the name and is refused there.
    EXPECT_EQ(checkedPath(QStringLiteral("a\\b"), false), kCharacter);
}

TEST(EntryNames, TextsWithoutAUtf8FormAreRefused) {
    // 0xD800 is the first half of a surrogate pair. Followed by a plain letter it encodes no
    // character, so the text has no UTF-8 form; the next check does the same with a lone second
    // half.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(checkedPath(lone, false), QStringLiteral("This name is not valid UTF-8."));
    EXPECT_EQ(checkedPath(QString(QChar(0xDC00)), false), QStringLiteral("This name is not valid UTF-8."));
    // A proper pair has a UTF-8 form; the name rules then refuse its bytes.
    EXPECT_EQ(checkedPath(QString::fromUtf8("\U0001F4BE"), false), kCharacter);
    // The conversion gives UTF-8 bytes and applies no name rule, so a letter that a name could not
    // hold passes here.
    EXPECT_EQ(string(QString::fromUtf8("\u00e9")), std::string("\xC3\xA9"));
}

TEST(EntryNames, LookupsIgnoreLetterCase) {
    // Just A to Z are folded. The characters @, [, ` and { on the next lines are direct neighbours
    // of the two letter ranges in ASCII and would change if a range were off by one; bytes above
    // 127 also stay as they are.
    EXPECT_EQ(lower("CMDS/Startup.BAS"), "cmds/startup.bas");
    EXPECT_EQ(lower("\xC3\x89@[`{"), "\xC3\x89@[`{");
    // An empty parent adds no slash, because a leading one would make a path that imagePath
    // refuses.
    EXPECT_EQ(joinPath("", "CMDS"), "CMDS");
    EXPECT_EQ(joinPath("CMDS", "shell"), "CMDS/shell");

    Image image;
    Node startup;
    startup.path = startup.name = "Startup";
    // The key is the lowered path while the node keeps the spelling on the disk. find must
    // therefore lower what it is asked for, and a node stored under its original spelling would
    // not be found.
    image.nodes[lower(startup.path)] = startup;
    for (const char* asked : {"Startup", "startup", "STARTUP"})
        EXPECT_EQ(image.find(asked).path, "Startup") << asked;
    YarrowDiskImageEditorError error;
    // find fails on a missing entry instead of returning an empty node, and perform turns that
    // into false and the sentence.
    EXPECT_FALSE(perform(&error, [&] { image.find("Startup2"); }));
    EXPECT_EQ(error.localizedDescription, QStringLiteral("The selected image entry no longer exists."));
}

// Names as a hostile disk image could hold them (OS-9 names may be any 29 bytes; Disk BASIC
// fields any 8 + 3 bytes): whatever passes the rules is one harmless component of a host
// path, and whatever is not is refused.
TEST(EntryNames, NamesFromHostileDisksNeverLeaveTheFolder) {
    const std::vector<std::string> hostile = {
        "..",
        ".",
        "../etc",
        "../../../../etc/passwd",
        "/etc/passwd",
        "a/../../b",
        "..\\..\\x",
        "~",
        "-rf",
        "C:",
        "C:\\Windows",
        "image.dsk,/etc/passwd",
        "x,y",
        "FILE:3",
        "FILE:0+0x10",
        "@",
        std::string("ok\0/../../x", 11),
        "\n",
        "a\r",
        "\x1B[2J",
        "\x7F",
        "\xC0\xAE\xC0\xAE",
        "\xE2\x80\xAE"
        "txt",
        " ",
        "  .  ",
        "...",
        ".hidden",
        "$HOME",
        "`id`",
        "%2e%2e",
        "*",
        "?",
        "|",
        "\"quoted\"",
    };
    // The folder need not exist, since lexically_normal works on the text alone and never asks the
    // file system.
    const std::filesystem::path folder = "/work/folder";
    for (bool decb : {false, true}) {
        for (const std::string& candidate : hostile) {
            YarrowDiskImageEditorError error;
            auto accepted = perform(&error, [&] { return name(candidate, decb); });
            // A refusal is a good outcome for these strings, so just the accepted ones are
            // examined further.
            if (!accepted)
                continue;
            const std::string& n = *accepted;
            // One component: no separator, no zero byte, no control byte, not a dot name.
            EXPECT_EQ(n.find('/'), std::string::npos) << candidate;
            EXPECT_EQ(n.find('\\'), std::string::npos) << candidate;
            EXPECT_EQ(n.find('\0'), std::string::npos) << candidate;
            EXPECT_NE(n, ".");
            EXPECT_NE(n, "..");
            for (unsigned char c : n)
                EXPECT_TRUE(c >= 32 && c <= 126) << candidate;
            // Joined to a host folder, it stays directly inside that folder.
            const std::filesystem::path joined = (folder / n).lexically_normal();
            // Normalizing resolves dot names: "/work/folder/.." would become "/work/" and fail
            // here. An absolute name would fail too, because joining it discards the folder.
            EXPECT_EQ(joined.parent_path(), folder) << candidate;
            EXPECT_EQ(joined.filename().string(), n) << candidate;
        }
    }
    // Paths are checked name by name, so none of these can climb out either.
    for (const char* path :
         {"../x", "a/../../x", "a/./b", "./a", "/abs/x", "a//b", "a/b\\..\\..", "a,b/c", "a/b:1"})
        EXPECT_FALSE(perform(nullptr, [&] { return imagePath(QString::fromLatin1(path), false, true); }))
            << path;
}

// The same property checked over every byte value in every position of a short name.
TEST(EntryNames, EveryAcceptedShortNameIsOneSafeComponent) {
    // This tries 65536 pairs under both sets of rules. A failed ASSERT ends the test at the first
    // bad pair instead of reporting thousands.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // The brace list always makes a string of two bytes, even when one of them is zero.
            const std::string candidate = {char(a), char(b)};
            for (bool decb : {false, true}) {
                auto accepted = perform(nullptr, [&] { return name(candidate, decb); });
                if (!accepted)
                    continue;
                ASSERT_NE(*accepted, "..");
                // The length of 6 makes the zero byte part of the set being searched for; without
                // it the set would end at the @.
                ASSERT_EQ(accepted->find_first_of(std::string("/\\,:@\0", 6)), std::string::npos);
                // The input bytes are tested, not the result, so a bad byte that was silently
                // dropped or replaced would also show.
                ASSERT_TRUE(a >= 32 && a <= 126 && b >= 32 && b <= 126);
            }
        }
}
