// The wording and enablement of the editor window and its sheets.
#include "ui/Editor/DiskEditorFileTableModel.h"
#include "ui/Editor/EditorPresenter.h"

#include <gtest/gtest.h>

using namespace editorPresenter;

TEST(EditorPresenter, FooterAndHeaderTexts) {
    EXPECT_EQ(space(std::nullopt), QStringLiteral("Unavailable"));
    EXPECT_EQ(entryCount(1), QStringLiteral("· 1 entry"));
    EXPECT_EQ(entryCount(0), QStringLiteral("· 0 entries"));
    EXPECT_EQ(formatName(true), QStringLiteral("OS-9 RBF"));
    EXPECT_EQ(formatName(false), QStringLiteral("Disk BASIC"));
    DiskEditorContents contents;
    // The total is left unset while the other two have values, so one missing number must not
    // blank the whole line.
    contents.used = 1000;
    contents.free = 2000;
    EXPECT_TRUE(spaceLine(contents).startsWith(QStringLiteral("Total Unavailable   Used ")));
    // With nothing outside the volume there is no line at all, rather than a line that says zero.
    EXPECT_FALSE(preservedLine(0));
    EXPECT_TRUE(preservedLine(1)->startsWith(QStringLiteral("Outside selected volume: ")));
    EXPECT_TRUE(preservedLine(1)->endsWith(QStringLiteral(" · Preserved unchanged")));
    EXPECT_EQ(restrictionText(std::nullopt),
              QStringLiteral("The original is read-only. Save an edited copy to keep changes."));
    // Qt takes a single [*] in a window title as the place for its modified marker and shows a
    // doubled one as literal text. A file name containing [*] must therefore have it doubled.
    EXPECT_EQ(windowTitle(QStringLiteral("A[*].dsk")), QStringLiteral("Disk Image Editor — A[*][*].dsk"));
}

TEST(EditorPresenter, OwnerFields) {
    // An owner field takes ASCII digits only, with a value from 0 to 255. Signs, spaces and the
    // Arabic-Indic digit one are refused, although a general number parser might take them.
    // Leading zeros are fine at any length tried here: thirteen digits still read as 1. Twenty
    // nines exceed 64 bits and must be refused, not wrapped into range.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {{"", std::nullopt},
                 {" 1", std::nullopt},
                 {"+1", std::nullopt},
                 {"256", std::nullopt},
                 {"0", 0},
                 {"255", 255},
                 {"007", 7},
                 {"0000000000001", 1},
                 {"99999999999999999999", std::nullopt},
                 {"1 ", std::nullopt},
                 {"١", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(ownerID(QString::fromUtf8(c.text)), c.value) << c.text;
    // The second field is the high byte: 1 x 256 + 12 = 268. If either field cannot be read there
    // is no combined number, as the next case shows with "+1".
    EXPECT_EQ(ownerIDLine(QStringLiteral("12"), QStringLiteral("1")), QStringLiteral("Owner ID: 268"));
    EXPECT_FALSE(ownerIDLine(QStringLiteral("12"), QStringLiteral("+1")));
    // A folder's attribute byte carries bit 7; the sheet starts without it and is unchanged.
    EXPECT_FALSE(informationChanged(0xBF, 12, 1, 0xBF & 127, QStringLiteral("12"), QStringLiteral("1")));
    // Text that is not a number counts as a change even though the attributes are equal. In the
    // next case the texts match, and the single bit between 0x3F and 0x3E is enough.
    EXPECT_TRUE(informationChanged(0x3F, 12, 1, 0x3F, QStringLiteral("012x"), QStringLiteral("1")));
    EXPECT_TRUE(informationChanged(0x3F, 12, 1, 0x3E, QStringLiteral("12"), QStringLiteral("1")));
}

TEST(EditorPresenter, MoveAndNameSheets) {
    DiskEditorMoveRequest request;
    request.sourcePath = QStringLiteral("CMDS");
    // Several files are titled by their count, so unnamed entries will do. A single file is titled
    // by its name.
    request.files = {DiskEditorEntry{}, DiskEditorEntry{}, DiskEditorEntry{}};
    EXPECT_EQ(moveTitle(request), QStringLiteral("Move 3 files"));
    request.files = {DiskEditorEntry{}};
    request.files[0].name = QStringLiteral("shell");
    EXPECT_EQ(moveTitle(request), QStringLiteral("Move shell"));
    EXPECT_EQ(parentPath(QStringLiteral("CMDS/SUB")), QStringLiteral("CMDS"));
    // A folder at the top level has the root as its parent, written as an empty path.
    EXPECT_EQ(parentPath(QStringLiteral("CMDS")), QString());
    // Each of the three refusals differs from the accepted call at the end in one argument, so
    // each condition is tested alone. Here it is the destination: "cmds" is the source folder
    // "CMDS" in another case, and moving files to where they are is pointless.
    EXPECT_FALSE(moveHereEnabled(false, true, QStringLiteral("cmds"), QStringLiteral("CMDS"), true));
    EXPECT_FALSE(moveHereEnabled(true, true, QString(), QStringLiteral("CMDS"), true));
    EXPECT_FALSE(moveHereEnabled(false, true, QString(), QStringLiteral("CMDS"), false));
    EXPECT_TRUE(moveHereEnabled(false, true, QString(), QStringLiteral("CMDS"), true));

    QList<QUrl> urls;
    for (int i = 1; i <= 7; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/h/f%1").arg(i)));
    // Seven files go in, and five line breaks separate six lines, so a long list cannot stretch
    // the sheet.
    EXPECT_EQ(importFileList(urls).count(QLatin1Char('\n')), 5) << "six lines at most";
    // Blanks alone are not a name, but blanks around a name do not block confirming.
    EXPECT_FALSE(nameConfirmEnabled(QStringLiteral("   ")));
    EXPECT_TRUE(nameConfirmEnabled(QStringLiteral(" A ")));
}

TEST(EditorFileTableModel, ColumnsCellsAndStableOrder) {
    EXPECT_EQ(DiskEditorFileTableModel::columns(true),
              (QStringList{"Name", "Size", "Type", "Attributes", "Owner", "Modified"}));
    EXPECT_EQ(DiskEditorFileTableModel::columns(false),
              (QStringList{"Name", "Size", "File Type", "Encoding"}));
    DiskEditorEntry folder;
    folder.name = QStringLiteral("CMDS");
    folder.directory = true;
    folder.group = 1;
    folder.owner = 12;
    // A folder shows a dash instead of its stored size. The owner is written as group, dot, owner,
    // hence 1.12.
    EXPECT_EQ(DiskEditorFileTableModel::cellText(folder, QStringLiteral("Size")), QStringLiteral("—"));
    EXPECT_EQ(DiskEditorFileTableModel::cellText(folder, QStringLiteral("Owner")), QStringLiteral("1.12"));
    EXPECT_EQ(DiskEditorFileTableModel::cellText(folder, QStringLiteral("Modified")), QStringLiteral("—"));

    // The path serves as a one-letter label, so a whole row order can be compared as a short
    // string.
    auto entry = [](const char* name, std::int64_t size, const char* path) {
        DiskEditorEntry e;
        e.name = QString::fromLatin1(name);
        e.path = QString::fromLatin1(path);
        e.size = size;
        return e;
    };
    // Names sort without regard to case and with digits read as numbers: File1, file2, FILE10. A
    // plain text order would put FILE10 before file2 and give "cabd".
    const QList<DiskEditorEntry> listing{entry("FILE10", 10, "a"), entry("file2", 9, "b"),
                                         entry("File1", 10, "c"), entry("same", 10, "d")};
    DiskEditorFileTableModel model;
    model.setListing(listing, true);
    auto paths = [&] {
        QString joined;
        for (const DiskEditorEntry& e : model.rows())
            joined += e.path;
        return joined;
    };
    EXPECT_EQ(paths(), QStringLiteral("cbad")) << "File1, file2, FILE10, same";
    // The three 10-byte files come out as a, c, d, the order of the listing. Sorting the rows as
    // they stood after the name sort would have given c, a, d.
    model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(paths(), QStringLiteral("bacd")) << "9 bytes first; equal sizes keep the listing order";
    // Descending is not the ascending result reversed: that would be "dcab" and would turn the
    // equal files around.
    model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(paths(), QStringLiteral("acdb")) << "equal sizes keep the listing order descending too";
    // The new column set may lack the column sorted by before, so the sort returns to the name,
    // ascending. The return value reports that the columns changed.
    EXPECT_TRUE(model.setListing(listing, false)) << "another column set";
    EXPECT_EQ(model.sortColumn(), 0);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(paths(), QStringLiteral("cbad"));
}

// Column widths grow with the text, so no column's title or text is cut at Bigger Text.
TEST(EditorFileTableModel, WidthsAndSizeFontFollowTheTextScale) {
    struct Case {
        const char* column;
        bool os9;
        double scale;
        int width;
    };
    // Widths scale with the text and are rounded to whole pixels: Attributes is 110 wide at scale
    // 1.0, and 110 x 1.45 = 159.5 becomes 160. Name and Size also depend on the disk format.
    const Case cases[] = {
        {"Name", true, 1.0, 250},     {"Name", false, 1.0, 290},       {"Size", true, 1.0, 95},
        {"Size", false, 1.3, 143},    {"Attributes", true, 1.45, 160}, {"Owner", true, 1.45, 116},
        {"Modified", true, 1.8, 270}, {"File Type", false, 1.3, 260},  {"Encoding", false, 1.6, 192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskEditorFileTableModel::columnWidth(QString::fromLatin1(c.column), c.os9, c.scale),
                  c.width)
            << c.column << " at " << c.scale;
    // A column whose widest text is wider than its width grows to show it whole.
    EXPECT_EQ(DiskEditorFileTableModel::fittedColumnWidth("Attributes", true, 1.0, 60), 110);
    // A text of 130 needs 14 more pixels around it, so the column grows to 144. With a text of 60
    // the same sum is 74, below the normal 110, and the column keeps its width.
    EXPECT_EQ(DiskEditorFileTableModel::fittedColumnWidth("Attributes", true, 1.0, 130), 144);
    // With no text to fit, the scaled width stands: 250 x 1.45 = 362.5, rounded to 363.
    EXPECT_EQ(DiskEditorFileTableModel::fittedColumnWidth("Name", true, 1.45, 0), 363);
    EXPECT_EQ(DiskEditorFileTableModel::widestText("Attributes"), "d s r w e pr pw pe");
    EXPECT_EQ(DiskEditorFileTableModel::widestText("Name"), "");

    DiskEditorEntry file;
    file.name = QStringLiteral("one");
    file.size = 300;
    DiskEditorFileTableModel model;
    model.setListing({file}, true);
    // Asks the model anew on each call, so the same lambda shows the font before and after the
    // scale changes.
    auto font = [&](int column) { return model.data(model.index(0, column), Qt::FontRole); };
    EXPECT_EQ(font(1).value<QFont>().pixelSize(), 13);
    model.setTextScale(1.45);
    // The exact product is 18.85, which is rounded to the nearest pixel, not cut to 18.
    EXPECT_EQ(font(1).value<QFont>().pixelSize(), 19) << "Size: 13 x 1.45, monospaced";
    EXPECT_FALSE(font(0).isValid()) << "the other columns take the table's scaled font";
}
