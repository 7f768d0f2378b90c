/*
 * Checks the two lookups that turn a shown text into a symbol name, and then that the names have
 * pictures with ink in them. Both lookups have a fallback, slider.horizontal.3 for titles and
 * checkmark.circle for status texts, so they give a usable name for unknown text too. The picture
 * test gathers its names from the title table, from both lookups and from a list written out by
 * hand, which a symbol named directly elsewhere must join to be covered. The last test reads
 * single pixels of one picture to tell ink from holes.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "ui/Kit/StatusPill.h"
#include "ui/Kit/TessarineSymbols.h"

namespace {

// The last four rows pin the fallback: a title in other case, one with a space at its end, an
// empty one and an unknown one. The lookup must therefore neither fold case nor trim. Several
// titles may share a symbol, as "Virtual Disks" and "Last Drive" do.
TEST(Symbols, TitlesMapByExactMatchAndEverythingElseGetsTheSliders) {
    const struct {
        const char* title;
        const char* symbol;
    } cases[] = {
        {"Virtual Disks", "externaldrive"},
        {"Last Drive", "externaldrive"},
        {"Virtual Windows", "terminal"},
        {"Print Jobs", "printer"},
        {"Tracks", "pianokeys"},
        {"Tessarine Host", "point.3.connected.trianglepath.dotted"},
        {"Write Retries", "arrow.up.doc"},
        {"Available", "checkmark.circle"},
        {"Last SetStat", "arrow.up.circle"},
        {"File Bytes", "doc"},
        {"Last Flush", "clock"},
        {"Connection", "cable.connector"},
        {"virtual disks", "slider.horizontal.3"},
        {"Virtual Disks ", "slider.horizontal.3"},
        {"", "slider.horizontal.3"},
        {"Something Else", "slider.horizontal.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TessarineSymbols::symbol(QString::fromUtf8(c.title)), QLatin1String(c.symbol)) << c.title;
    }
}

// "error" in lower case gets the same check mark as "Ready" and the empty text, so a status whose
// wording changes needs its entry changed with it, or the pill silently shows the fallback. Longer
// texts such as "Receiving MIDI File" are given as rows of their own.
TEST(Symbols, StatusPillTextsMapByExactMatch) {
    const struct {
        const char* text;
        const char* symbol;
    } cases[] = {
        {"Error", "exclamationmark.circle.fill"},
        {"Stopped", "stop.circle"},
        {"Idle", "pause.circle"},
        {"Receiving", "arrow.down.circle"},
        {"Receiving MIDI File", "arrow.down.circle"},
        {"Playing MIDI File", "play.circle"},
        {"Raw MIDI", "play.circle"},
        {"error", "checkmark.circle"},
        {"Ready", "checkmark.circle"},
        {"", "checkmark.circle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusPill::symbolFor(QString::fromUtf8(c.text)), QLatin1String(c.symbol)) << c.text;
    }
}

// Every symbol name the windows use has a picture that draws something.
TEST(Symbols, EveryNameInUseHasAPictureThatDrawsInk) {
    // The list may hold a name more than once, since titles share symbols; a repeated name is only
    // drawn and checked again.
    QStringList names;
    for (const QString& title : TessarineSymbols::tableTitles()) {
        names << TessarineSymbols::symbol(title);
    }
    // These six texts reach all six symbols that the status test above expects; "Receiving MIDI
    // File" and "Raw MIDI" are left out because they share theirs with texts listed here.
    for (const char* text : {"Error", "Stopped", "Idle", "Receiving", "Playing MIDI File", "Ready"}) {
        names << StatusPill::symbolFor(QString::fromLatin1(text));
    }
    // The titles' fallback is added by name, because no title in the table has to lead to it.
    names << QStringLiteral("slider.horizontal.3") << QStringLiteral("chevron.up.chevron.down")
          << QStringLiteral("checkmark");
    // Symbols named by the windows, panels and sheets themselves.
    for (const char* name : {"app.badge",
                             "arrow.clockwise",
                             "arrow.down",
                             "arrow.up",
                             "arrow.up.forward.square",
                             "arrow.uturn.backward",
                             "arrow.uturn.forward",
                             "arrow.up.right.square",
                             "book",
                             "questionmark.circle",
                             "book.closed",
                             "book.pages",
                             "books.vertical",
                             "books.vertical.fill",
                             "checkmark.circle.fill",
                             "chevron.down",
                             "square.and.arrow.up",
                             "chevron.left",
                             "chevron.right",
                             "clock.arrow.circlepath",
                             "doc.badge.rozo",
                             "doc.on.doc",
                             "doc.text",
                             "eject",
                             "ellipsis.circle",
                             "exclamationmark.triangle",
                             "folder.badge.rozo",
                             "gamecontroller",
                             "gearshape",
                             "heart",
                             "heart.fill",
                             "info.circle",
                             "line.3.horizontal.decrease.circle",
                             "list.bullet",
                             "lock",
                             "lock.fill",
                             "magnifyingglass",
                             "minus.magnifyingglass",
                             "network",
                             "number",
                             "pencil",
                             "person.crop.rectangle.stack",
                             "person.crop.square",
                             "person.text.rectangle",
                             "play.rectangle",
                             "power",
                             "rozo",
                             "rozo.magnifyingglass",
                             "shippingbox",
                             "sidebar.left",
                             "sparkles",
                             "square.and.arrow.down",
                             "stop.fill",
                             "text.alignleft",
                             "textformat.size",
                             "trash",
                             "tray.and.arrow.down",
                             "xmark",
                             "xmark.circle",
                             "xmark.circle.fill"}) {
        names << QString::fromLatin1(name);
    }
    for (const QString& name : names) {
        // A missing picture ends the test at once, so names after it go unchecked until it is
        // added. Too little ink, below, is only noted and the loop goes on.
        ASSERT_TRUE(TessarineSymbols::hasPicture(name)) << name.toStdString();
        const QImage image = TessarineSymbols::pixmap(name, 24, Qt::red).toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Only pixels more than about half opaque count, so a picture made of nothing but
                // faint antialiased edges does not pass. An empty image has no rows, counts 0 and
                // fails.
                inked += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 20) << name.toStdString();
    }
    // Shows that hasPicture() can say no; if it held for any name, the check in the loop would
    // prove nothing.
    EXPECT_FALSE(TessarineSymbols::hasPicture(QStringLiteral("no.such.symbol")));
}

// The two points belong to this picture at size 48: one near the top of the disc on its middle
// line, one on the stroke of the check mark. Another size or a redrawn shape needs new points.
TEST(Symbols, PicturesTakeTheColourTheyAreShownInAndWhitePartsAreHoles) {
    const QImage image =
        TessarineSymbols::pixmap(QStringLiteral("checkmark.circle.fill"), 48, QColor(0, 0, 255)).toImage();
    // The disc's edge is ink in the given colour...
    const QColor edge = image.pixelColor(24, 8);
    // pixelColor() gives the colour without its alpha multiplied in, so blue is still 255 where
    // the edge is slightly translucent.
    EXPECT_EQ(edge.blue(), 255);
    EXPECT_GT(edge.alpha(), 200);
    // ...and the check mark's stroke is cut out of it.
    EXPECT_LT(image.pixelColor(22, 31).alpha(), 60);
}

} // namespace
