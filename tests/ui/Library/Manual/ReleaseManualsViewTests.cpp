/*
 * Builds small releases in memory, shows them in the manuals view and the facts view, and checks
 * the visible labels and the effect of clicks. Whether an asset has a manualURL decides its path:
 * a manual with one becomes a named button that hands the asset to the reader callback, and a
 * manual without one becomes an unnamed button that opens sourceURL through the fake context.
 * Other kinds, such as artwork, give no manual row. Label checks go through texts, which leaves
 * out hidden labels, so a collapsed section counts as not shown.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ReleaseManualsView.h"

using library::LibraryJSON;
using library::SoftwareLibraryAsset;
using library::SoftwareLibraryRelease;

namespace {

SoftwareLibraryAsset asset(const std::string& id, const std::string& kind, bool readable) {
    SoftwareLibraryAsset made;
    made.id = id;
    made.name = "Asset " + id;
    made.kind = kind;
    made.credit = "Credit " + id;
    made.matchStatus = "candidate";
    made.sourceURL = QUrl("https://archive.example/" + QString::fromStdString(id));
    // Without this flag manualURL stays unset while sourceURL is still filled in. That difference
    // alone separates a manual for the reader from one that is only a link.
    if (readable) {
        made.manualURL = QUrl("https://downloads.example/" + QString::fromStdString(id) + ".pdf");
    }
    return made;
}

SoftwareLibraryRelease releaseWith(std::vector<SoftwareLibraryAsset> assets) {
    SoftwareLibraryRelease release;
    release.id = "r";
    release.titleID = "t";
    release.name = "Release";
    release.packageSHA256 = std::string(64, 'f');
    release.metadata = LibraryJSON::parse(R"({"year": 1983})");
    release.assets = std::move(assets);
    return release;
}

QStringList texts(const QWidget* root) {
    QStringList found;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if root did, so the answer also holds for
        // a root that was never shown. Labels inside a collapsed section are left out.
        if (label->isVisibleTo(root) && !label->text().isEmpty()) {
            found.push_back(label->text());
        }
    }
    return found;
}

} // namespace

TEST(ReleaseManualsView, ButtonsReadInTheReaderAndLinksOpenTheirSource) {
    FakeViewContext context;
    std::vector<std::string> read;
    const SoftwareLibraryRelease release =
        releaseWith({asset("guide", "manual", true), asset("cover", "artwork", false),
                     asset("card", "manual", false), asset("tech", "manual", true)});
    ReleaseManualsView view(release, context,
                            [&](const SoftwareLibraryAsset& manual) { read.push_back(manual.id); });
    viewTest::present(&view);
    EXPECT_TRUE(texts(&view).contains("Manuals"));
    // The clicks run against the order of the release, so the recorded ids prove that each button
    // carries its own asset and not merely its position.
    QTest::mouseClick(viewTest::find<QPushButton>(&view, manualIds::manualRowPrefix + "tech"),
                      Qt::LeftButton);
    QTest::mouseClick(viewTest::find<QPushButton>(&view, manualIds::manualRowPrefix + "guide"),
                      Qt::LeftButton);
    EXPECT_EQ(read, (std::vector<std::string>{"tech", "guide"}));
    EXPECT_EQ(viewTest::find<QPushButton>(&view, "library-manual-guide")->toolTip(),
              "Read the manual here, in the manual reader");

    // The link has no object name to search by, so it is found by its text.
    QPushButton* link = nullptr;
    for (QPushButton* button : view.findChildren<QPushButton*>()) {
        if (button->text() == "Asset card") {
            link = button;
        }
    }
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->objectName().isEmpty());
    EXPECT_EQ(link->toolTip(), "Open this document on Color Computer Archive");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(context->openedUrls, QList<QUrl>{QUrl("https://archive.example/card")});
}

TEST(ReleaseManualsView, AReleaseWithoutManualsShowsNothing) {
    ReleaseManualsView view(releaseWith({asset("cover", "artwork", false)}), viewTest::context(), {});
    EXPECT_TRUE(view.isHidden());
    EXPECT_TRUE(texts(&view).isEmpty());
}

TEST(ReleaseFactsView, ShowsTheFactsSourcesAndACollapsedFileIdentity) {
    SoftwareLibraryAsset candidate = asset("cover", "artwork", false);
    const SoftwareLibraryRelease release = releaseWith({candidate});
    const library::SoftwareLibraryTitle title("t", "Title", "confirmed", {release});
    ReleaseFactsView view(release, title, viewTest::context());
    viewTest::present(&view, QSize(420, 600));
    const QStringList shown = texts(&view);
    for (const QString& text :
         {QStringLiteral("Release"), QStringLiteral("Year"), QStringLiteral("1983"),
          QStringLiteral("Artwork & manual sources"), QStringLiteral("Credit cover"),
          QStringLiteral("Suggested match from Archive names; corrections are welcome.")}) {
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    }
    // The digest of 64 f's must be absent before the click and present after it; checking only
    // afterwards would also pass for a section that starts open.
    EXPECT_FALSE(shown.contains(QString(64, 'f')));
    QTest::mouseClick(viewTest::find<QToolButton>(&view, manualIds::fileIdentity), Qt::LeftButton);
    EXPECT_TRUE(texts(&view).contains(QString(64, 'f')));
    viewTest::screenshot(&view, "release-facts");
}
