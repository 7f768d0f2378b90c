/*
 * Tests the release history, help and About windows, from their text functions up to the finished
 * widgets. Release notes are split into paragraphs, sorted into headings and bodies and shown as
 * labels, while help links pass a policy that loads them, hands them to the desktop or drops them.
 * Tests that expect alerts or opened addresses use a FakeViewContext, which records them; the
 * others share viewTest::context(), where an unexpected alert is a test failure. Text scale and
 * palette belong to the whole application, so tests that raise the scale set it back to 1.0 before
 * they end.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Windows/AboutTexts.h"
#include "ui/Windows/CreditsAndNoticesSheet.h"
#include "ui/Windows/HelpBrowser.h"
#include "ui/Windows/HelpNavigationPolicy.h"
#include "ui/Windows/ReleaseHistory.h"
#include "ui/Windows/TessarineAboutView.h"
#include "ui/Windows/TessarineHelp.h"
#include "ui/Windows/TessarineReleaseHistoryView.h"

namespace {

using releaseHistory::Kind;

// Writes a test file and returns its path. The name may contain subfolders, which are created
// first. The file is opened without text mode, so the bytes land unchanged, which the badly
// encoded samples depend on. QFile closes and flushes on leaving the function, before the caller
// can read the path.
QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Pieces are cut where two line feeds meet, then trimmed, and blank ones are dropped. A single
// line feed stays inside its paragraph. The second case has carriage returns between its line
// feeds, so it remains one piece and loses just its trailing line end.
TEST(ReleaseHistory, SplitsAtBlankLinesTrimsAndDropsEmptyPieces) {
    const struct {
        const char* text;
        QStringList paragraphs;
    } cases[] = {
        {"# Title\n\nBody one\ncontinues\n\n\n\n## 1.2\n\n", {"# Title", "Body one\ncontinues", "## 1.2"}},
        {"# Title\r\n\r\nBody\r\n", {"# Title\r\n\r\nBody"}},
        {"   \n\n \t \n\n", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(releaseHistory::paragraphsOf(QString::fromLatin1(c.text)), c.paragraphs) << c.text;
    }
}

// One or two hashes followed by a space mark a heading or subheading and are removed. Three
// hashes, or a hash without the space, leave the paragraph a body with its text untouched. A
// heading keeps its later lines: "# Two\nlines" becomes "Two\nlines".
TEST(ReleaseHistory, ClassifiesHeadingsSubheadingsAndBodies) {
    const struct {
        const char* paragraph;
        Kind kind;
        const char* text;
    } cases[] = {
        {"# Title", Kind::heading, "Title"},           {"## 1.2", Kind::subheading, "1.2"},
        {"### Deeper", Kind::body, "### Deeper"},      {"#Word", Kind::body, "#Word"},
        {"# Two\nlines", Kind::heading, "Two\nlines"}, {"Plain *text*", Kind::body, "Plain *text*"},
    };
    for (const auto& c : cases) {
        const releaseHistory::Paragraph p = releaseHistory::classify(QString::fromLatin1(c.paragraph));
        EXPECT_EQ(p.kind, c.kind) << c.paragraph;
        EXPECT_EQ(p.text, QLatin1String(c.text)) << c.paragraph;
    }
    // A body's single line breaks are just wrapping in the source, so they turn into spaces.
    EXPECT_EQ(releaseHistory::flowedBody(QStringLiteral("one\ntwo\nthree")), QStringLiteral("one two three"));
}

// Different failures must all end in an empty list and the placeholder, never in an empty window.
TEST(ReleaseHistory, MissingUnreadableOrBlankNotesShowThePlaceholder) {
    QTemporaryDir folder;
    // In order: no such file, a file that is not valid UTF-8 (the byte e9 starts a longer sequence
    // but a line feed follows), a file of blanks, and a folder in place of a file.
    const QString cases[] = {folder.filePath(QStringLiteral("missing.md")),
                             writeFile(folder, QStringLiteral("latin1.md"), QByteArray("# Caf\xe9\n")),
                             writeFile(folder, QStringLiteral("blank.md"), QByteArray(" \n\n \n")),
                             folder.path()};
    for (const QString& path : cases) {
        EXPECT_TRUE(releaseHistory::loadParagraphs(path).isEmpty()) << path.toStdString();
        TessarineReleaseHistoryView view(viewTest::context(), path);
        // A null scroll area is how the view shows that it has no notes to list.
        EXPECT_EQ(view.scrollArea(), nullptr);
        EXPECT_NE(view.findChild<QLabel*>(), nullptr);
        bool placeholder = false;
        // The view may hold other labels too, so one with the placeholder's text is enough.
        for (QLabel* label : view.findChildren<QLabel*>()) {
            placeholder |= label->text() == QStringLiteral("Release history unavailable");
        }
        EXPECT_TRUE(placeholder);
    }
}

// Headings must show markup as typed, while bodies get their Markdown rendered. Raw HTML in a body
// must still appear as characters and not take effect.
TEST(ReleaseHistory, ShowsHeadingsPlainAndBodiesAsMarkdown) {
    QTemporaryDir folder;
    const QString path =
        writeFile(folder, QStringLiteral("RELEASES.md"),
                  "# Tessarine <b>1</b>\n\n## 1.2\n\nFirst *line*\nsecond line <b>raw</b>\n");
    TessarineReleaseHistoryView view(viewTest::context(), path);
    ASSERT_NE(view.scrollArea(), nullptr);
    EXPECT_EQ(view.scrollArea()->objectName(), QStringLiteral("release-history"));
    QList<QLabel*> entries = view.scrollArea()->widget()->findChildren<QLabel*>();
    // One label for each paragraph, in the order of the file. The assertion also guards the
    // indexing below.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->textFormat(), Qt::PlainText);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Tessarine <b>1</b>"));
    EXPECT_TRUE(entries[0]->font().bold());
    EXPECT_EQ(entries[1]->text(), QStringLiteral("1.2"));
    EXPECT_EQ(entries[1]->contentsMargins().top(), 12);
    // The label holds HTML, so a document turns it back into visible text and the test does not
    // depend on the exact markup. The emphasis stars are gone, the line break has become a space,
    // and "<b>raw</b>" is still readable as text.
    QTextDocument shown;
    shown.setHtml(entries[2]->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("First line second line <b>raw</b>"));
}

// The decision depends on the resolved address. "site/sub/../printer.html" ends up inside the site
// and loads, while "site/../secret.txt" becomes /app/secret.txt and is refused. "/app/sitemap"
// begins with the same letters as the site but is another folder, and the site folder itself is
// not a page.
TEST(HelpNavigation, OnlyPagesInsideTheSiteLoadAndWebLinksGoToTheBrowser) {
    const QUrl site(QStringLiteral("file:///app/site"));
    const struct {
        const char* url;
        HelpNavigation decision;
    } cases[] = {
        {"file:///app/site/index.html", HelpNavigation::allow},
        {"file:///app/site/drives.html#insert", HelpNavigation::allow},
        {"file:///app/site/sub/../printer.html", HelpNavigation::allow},
        {"file:///app/site/../secret.txt", HelpNavigation::cancel},
        {"file:///app/site", HelpNavigation::cancel},
        {"file:///app/site/", HelpNavigation::cancel},
        {"file:///app/sitemap/page.html", HelpNavigation::cancel},
        {"file:///etc/passwd", HelpNavigation::cancel},
        {"qrc:/app/site/index.html", HelpNavigation::cancel},
        {"https://example.org/help", HelpNavigation::openInBrowser},
        {"HTTP://example.org/", HelpNavigation::openInBrowser},
        {"mailto:someone@example.org", HelpNavigation::cancel},
        {"about:blank", HelpNavigation::cancel},
        {"data:text/html,hello", HelpNavigation::cancel},
        {"javascript:alert(1)", HelpNavigation::cancel},
        {"", HelpNavigation::cancel},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helpNavigation(QUrl(QString::fromLatin1(c.url)), site), c.decision) << c.url;
    }
    // The site may also live in the program's resources. The same scheme that is refused for a
    // site on disk is then allowed, because page and site have to share it.
    EXPECT_EQ(helpNavigation(QUrl(QStringLiteral("qrc:/tessarine/site/index.html")),
                             QUrl(QStringLiteral("qrc:/tessarine/site"))),
              HelpNavigation::allow);
}

// Follows one help window through its life: built on first open, moved to another page, closed and
// opened again.
TEST(Help, ShowsTheSiteKeepsItsPageOnASecondShowAndHandsWebLinksOn) {
    FakeViewContext context;
    // Registers how to build the window; nothing is built until open() asks for it.
    context.windows().add(windowId::help, [&] { return makeHelpWindow(context); });
    auto* help = qobject_cast<TessarineHelp*>(context.windows().open(windowId::help));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Tessarine Help"));
    EXPECT_EQ(help->minimumSize(), QSize(640, 480));
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("Tessarine Help")));
    // A relative link is resolved against the page being shown.
    help->browser()->followLink(QUrl(QStringLiteral("drives.html")));
    EXPECT_EQ(help->browser()->source().fileName(), QStringLiteral("drives.html"));
    // Neither of these two links may move the browser off its page. The first leads out of the
    // site and is dropped without a trace; the second goes to the desktop, so it is the sole
    // address recorded.
    help->browser()->followLink(QUrl(QStringLiteral("../../etc/passwd")));
    help->browser()->followLink(QUrl(QStringLiteral("HTTPS://example.org/coco")));
    EXPECT_EQ(help->browser()->source().fileName(), QStringLiteral("drives.html"));
    EXPECT_EQ(context->openedUrls, QList<QUrl>{QUrl(QStringLiteral("HTTPS://example.org/coco"))});

    // Asked again after closing: the same window comes back on the page it was left at.
    help->close();
    // Comparing with the old pointer requires that close() hides the window and does not delete
    // it. The browser would otherwise lose its page.
    EXPECT_EQ(context.windows().open(windowId::help), help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->browser()->source().fileName(), QStringLiteral("drives.html"));
    viewTest::present(help, QSize(1000, 760));
    viewTest::screenshot(help, QStringLiteral("help-drives"));
}

// The site folder is never created, so the builder alerts and returns null. The registry must not
// remember that result: the second open has to run the builder again, which gives the second
// alert.
TEST(Help, AMissingSiteAlertsEachTimeAndMakesNoWindow) {
    QTemporaryDir folder;
    FakeViewContext context;
    // One queued answer for each of the two expected alerts.
    context->alertAnswers << 0 << 0;
    const QUrl site = QUrl::fromLocalFile(folder.filePath(QStringLiteral("site")));
    context.windows().add(windowId::help, [&] { return makeHelpWindow(context, site); });
    EXPECT_EQ(context.windows().open(windowId::help), nullptr);
    EXPECT_EQ(context.windows().open(windowId::help), nullptr);
    ASSERT_EQ(context->alerts.size(), 2);
    EXPECT_EQ(context->alerts[0].title,
              QStringLiteral("The file couldn’t be opened because it doesn’t exist."));
}

// The test program's own context fails a test whose view meets an alert nobody expected, at once and
// with the alert's text, instead of leaving a real dialog open offscreen.
TEST(ViewTestMain, AnUnexpectedAlertFailsTheTestAtOnceWithItsText) {
    QTemporaryDir folder;
    const QUrl site = QUrl::fromLocalFile(folder.filePath(QStringLiteral("site")));
    // The macro passes when the statement produces exactly one nonfatal failure containing this
    // text. The inner comparison with null must therefore hold, since a returned window would add
    // a second failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(makeHelpWindow(viewTest::context(), site), nullptr),
                            "unexpected alert: The file couldn’t be opened because it doesn’t exist.");
    // No dialog may be left waiting for an answer, as it would block the tests that follow.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Version and build fall back separately: a missing version becomes 1.0 and a missing build a
// dash, so 2.0 without a build keeps its 2.0.
TEST(About, VersionLineAndNoticesFallBackWhenMissing) {
    const struct {
        std::optional<QString> version;
        std::optional<QString> build;
        const char* line;
    } cases[] = {{QStringLiteral("0.1.0"), QStringLiteral("7"), "Version 0.1.0 (Build 7)"},
                 {std::nullopt, std::nullopt, "Version 1.0 (Build —)"},
                 {QStringLiteral("2.0"), std::nullopt, "Version 2.0 (Build —)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(aboutTexts::versionLine(c.version, c.build), QString::fromUtf8(c.line));
    }
    QTemporaryDir folder;
    EXPECT_EQ(aboutTexts::notices(folder.filePath(QStringLiteral("missing.txt"))),
              aboutTexts::noticesFallback);
    // The byte ff cannot occur in UTF-8, so this file exists but cannot be decoded, and it gets
    // the same fallback as a missing one.
    EXPECT_EQ(
        aboutTexts::notices(writeFile(folder, QStringLiteral("bad.txt"), QByteArray("\xff\xfe notices"))),
        aboutTexts::noticesFallback);
    EXPECT_EQ(aboutTexts::notices(writeFile(folder, QStringLiteral("ok.txt"), QByteArray("Qt — LGPL\n"))),
              QString::fromUtf8("Qt — LGPL\n"));
    // Reads the real notices file, so the test also fails when that file is not found or lacks
    // this entry.
    EXPECT_TRUE(aboutTexts::notices(aboutTexts::bundledNoticesPath()).contains(QStringLiteral("FluidSynth")));
}

TEST(About, ActionsOpenTheReleaseHistoryAndTheNoticesSheetThatReturnCloses) {
    FakeViewContext context;
    int opened = 0;
    // The builder counts its calls and makes no window; the test needs to know just that the
    // button asked for the release history.
    context.windows().add(windowId::releaseHistory, [&]() -> QWidget* {
        ++opened;
        return nullptr;
    });
    TessarineAboutView about(context);
    viewTest::present(&about);
    EXPECT_EQ(about.windowTitle(), "About Tessarine for Yarrow Rozo");
    EXPECT_EQ(about.width(), 520);
    about.releaseHistoryAction()->click();
    EXPECT_EQ(opened, 1);
    about.noticesAction()->click();
    // Lets pending events run so that the sheet is up before it is looked at.
    viewTest::settle();
    ASSERT_NE(about.noticesSheet(), nullptr);
    EXPECT_TRUE(about.noticesSheet()->text()->toPlainText().contains(QStringLiteral("Qt 6")));
    // Being the default button is what makes Return close the sheet further down.
    EXPECT_TRUE(about.noticesSheet()->doneButton()->isDefault());
    viewTest::screenshot(&about, QStringLiteral("about"));
    viewTest::screenshot(about.noticesSheet(), QStringLiteral("about-notices"));
    QTest::keyClick(about.noticesSheet(), Qt::Key_Return);
    viewTest::settle();
    // After closing, the view must not hand out a pointer to the old sheet.
    EXPECT_EQ(about.noticesSheet(), nullptr);
}

// The two widths and the spacing together must not exceed the available width. 225 + 14 + 225 is
// exactly 464 and fits, 226 + 14 + 225 is 465 and does not. In the same way 300 + 64 + 100 fits
// and a spacing of 65 is one too many.
TEST(About, ActionsStandSideBySideOnlyWhenBothFitWhole) {
    const struct {
        int available, first, second, spacing;
        bool sideBySide;
    } cases[] = {{464, 200, 200, 14, true}, {464, 225, 225, 14, true},  {464, 226, 225, 14, false},
                 {464, 300, 100, 64, true}, {464, 300, 100, 65, false}, {0, 0, 0, 0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(aboutTexts::actionsSideBySide(c.available, c.first, c.second, c.spacing), c.sideBySide)
            << c.available << " " << c.first << " " << c.second << " " << c.spacing;
    }
}

// At the largest text size the two actions no longer fit side by side in the fixed width: they stand
// one above the other, each whole, and the window grows to hold them; back at the normal size they
// stand side by side again.
TEST(About, ActionsKeepTheirWholeTextsAtEveryTextSize) {
    TessarineAboutView about(viewTest::context());
    viewTest::present(&about);
    // An action is whole when it is at least as wide as its size hint, lies inside the window and
    // does not overlap the other. geometry() is in the parent's coordinates, which match
    // about.rect() for direct children.
    const auto expectWhole = [&](const std::string& when) {
        for (QWidget* action : {static_cast<QWidget*>(about.releaseHistoryAction()),
                                static_cast<QWidget*>(about.noticesAction())}) {
            EXPECT_GE(action->width(), action->sizeHint().width()) << when;
            EXPECT_TRUE(about.rect().contains(action->geometry())) << when;
        }
        EXPECT_FALSE(about.releaseHistoryAction()->geometry().intersects(about.noticesAction()->geometry()))
            << when;
    };
    expectWhole("at 1.0");
    // Equal tops mean that the actions share a row.
    EXPECT_EQ(about.releaseHistoryAction()->y(), about.noticesAction()->y());
    const int normalHeight = about.height();
    // Goes up to 1.8 and back, so the checks after the loop show that the row and the height
    // return to what they were.
    for (const double scale : {1.8, 1.0}) {
        setApplicationTextScale(scale);
        viewTest::settle();
        EXPECT_EQ(about.width(), 520);
        expectWhole("at " + std::to_string(scale));
        viewTest::screenshot(&about, QStringLiteral("about-text-%1").arg(scale));
    }
    EXPECT_EQ(about.releaseHistoryAction()->y(), about.noticesAction()->y());
    EXPECT_EQ(about.height(), normalHeight);
    // The loop ended at 1.0, so the scale is raised once more to examine the stacked layout
    // itself: the first action must end above the top of the second.
    setApplicationTextScale(1.8);
    viewTest::settle();
    EXPECT_LT(about.releaseHistoryAction()->geometry().bottom(), about.noticesAction()->y());
    EXPECT_GT(about.height(), normalHeight);
    viewTest::expectTextsAtScale(&about, 1.8, "at 1.8");
    // The scale applies to the whole application and would carry over into later tests.
    setApplicationTextScale(1.0);
}

// About grows with its text: built at the largest text size, or switched to it while open, every part
// of the column shows whole, one below the other (the icon above the title, every line of the credit,
// both actions), and the link to the earlier project shows only when the build names its address.
TEST(About, GrowsWithItsTextAtEveryTextSize) {
    // Settles the layout, then checks every visible part of the column against the window's edges,
    // its own text and the other parts. The assertion inside leaves this lambda and not the test.
    const auto expectWhole = [](TessarineAboutView& about, const std::string& when) {
        viewTest::settle();
        std::vector<QWidget*> parts;
        // Deeper descendants are left out because their geometry is relative to another parent and
        // could not be compared here.
        for (QWidget* part : about.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isVisibleTo() respects parts hidden on purpose, and the isWindow() test leaves out
            // dialogs that are children but not part of the column.
            if (part->isVisibleTo(&about) && !part->isWindow()) {
                parts.push_back(part);
            }
        }
        std::sort(parts.begin(), parts.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        // Keeps the loop from passing merely because it found too few parts.
        ASSERT_GE(parts.size(), 7u) << when;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            QWidget* part = parts[i];
            const std::string name =
                when + ": " + part->metaObject()->className() + " " + part->objectName().toStdString();
            EXPECT_TRUE(about.rect().contains(part->geometry())) << name;
            if (auto* label = qobject_cast<QLabel*>(part); label && label->wordWrap()) {
                // A wrapped label needs more height the narrower it is. With less than
                // heightForWidth() asks for, its last lines would be cut off.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name << " is cut";
            }
            // Compares with the earlier parts alone, so each pair is tested once.
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(part->geometry().intersects(parts[j]->geometry()))
                    << name << " overlaps " << parts[j]->metaObject()->className();
            }
        }
    };
    // Set before the window is built, because starting out large and being switched to large while
    // open are separate cases, and both have to come out right.
    setApplicationTextScale(1.8);
    {
        TessarineAboutView built(viewTest::context());
        viewTest::present(&built);
        expectWhole(built, "built at 1.8");
        viewTest::screenshot(&built, QStringLiteral("about-built-180"));
    }
    setApplicationTextScale(1.0);
    TessarineAboutView about(viewTest::context());
    viewTest::present(&about);
    expectWhole(about, "at 1.0");
    auto* link = viewTest::find<QLabel>(&about, QStringLiteral("tessarine-about-project-link"));
    ASSERT_TRUE(link);
    // Visibility is compared with the build's own address, so the test holds for builds with and
    // without one.
    EXPECT_EQ(link->isVisibleTo(&about), !aboutTexts::originalProjectUrl().isEmpty());
    EXPECT_TRUE(link->isEnabled());
    setApplicationTextScale(1.8);
    expectWhole(about, "switched to 1.8");
    // Dark comes first and light last, with 1.0 as the last scale, so the test ends on the light
    // palette at normal size.
    for (const bool dark : {true, false}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        for (const double scale : {1.8, 1.0}) {
            setApplicationTextScale(scale);
            // Checked again after each change, since a new palette or scale can lead to a new
            // layout.
            expectWhole(about, (dark ? "dark at " : "light at ") + std::to_string(scale));
            viewTest::expectReadable(&about, (dark ? "dark at " : "light at ") + std::to_string(scale));
            viewTest::screenshot(&about, QStringLiteral("about-%1-%2")
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(scale));
        }
    }
}

// Draws the release history with its default notes and with a missing file, then About in dark
// colours.
TEST(Screenshots, ReleaseHistoryAndDarkAbout) {
    TessarineReleaseHistoryView notes(viewTest::context());
    viewTest::present(&notes, QSize(760, 720));
    viewTest::screenshot(&notes, QStringLiteral("release-history"));
    viewTest::expectDrawn(&notes, {QStringLiteral("release-history")});
    QTemporaryDir folder;
    // The file does not exist, so this window shows the placeholder.
    TessarineReleaseHistoryView missing(viewTest::context(), folder.filePath(QStringLiteral("none.md")));
    viewTest::present(&missing, QSize(760, 720));
    viewTest::screenshot(&missing, QStringLiteral("release-history-missing"));
    viewTest::expectDrawn(&missing);
    // The palette is shared by the whole application, so it is kept here and put back at the end.
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(darkPalette());
    TessarineAboutView about(viewTest::context());
    viewTest::present(&about);
    viewTest::screenshot(&about, QStringLiteral("about-dark"));
    viewTest::expectDrawn(&about);
    QApplication::setPalette(previous);
}

} // namespace
