/*
 * Checks the functions that turn the manual reader's state into what it shows: content, title,
 * enabled buttons, messages, footer and page placeholder. Each call takes plain values and its
 * result is compared directly, so the tests build no window, model or PDF. Where one outcome
 * depends on several inputs, a table lists the cases and a loop runs them. The asset helper
 * supplies the record that the title and footer are worked out from.
 */
#include <gtest/gtest.h>

#include "ui/Library/Manual/ManualReaderPresenter.h"

namespace {
// Only the match status and source differ between callers. QUrl accepts relative text, so
// "manuals/a.pdf" becomes a URL without a host.
library::SoftwareLibraryAsset asset(const std::string& matchStatus, const QString& source) {
    library::SoftwareLibraryAsset made;
    made.id = "m1";
    made.name = "Owner's Guide";
    made.credit = "Scan by the archive";
    made.matchStatus = matchStatus;
    made.sourceURL = QUrl(source);
    return made;
}
} // namespace

TEST(ManualReaderPresenter, ContentIsTheFirstStateThatApplies) {
    struct Case {
        bool document, text, loading;
        ManualContent content;
    };
    // The first two rows keep loading true to show that a document or text wins over a load in
    // progress. Loading counts only when neither is there.
    const Case cases[] = {
        {true, false, true, ManualContent::pdf},
        {false, true, true, ManualContent::text},
        {false, false, true, ManualContent::loading},
        {false, false, false, ManualContent::empty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manualContent(c.document, c.text, c.loading), c.content);
    }
}

TEST(ManualReaderPresenter, HeaderTitleEnablementAndEmptyMessage) {
    EXPECT_EQ(manualTitle(std::nullopt), "Software Manual");
    EXPECT_EQ(manualTitle(asset("candidate", "")), "Owner's Guide");
    // The second flag matters here only when the first is true: (true, false) disables the header,
    // while (false, false) leaves it enabled.
    EXPECT_FALSE(manualHeaderEnabled(true, false));
    EXPECT_TRUE(manualHeaderEnabled(true, true));
    EXPECT_TRUE(manualHeaderEnabled(false, false)); // a text manual's header is never disabled
    EXPECT_EQ(manualEmptyMessage(std::nullopt), "Choose a manual from the Software Library.");
    EXPECT_EQ(manualEmptyMessage(QString("Refused.")), "Refused.");
}

TEST(ManualReaderPresenter, PageButtonsAndFindNextEnablement) {
    // Pages count from 1. Page 0 of 3 must still offer the next page but no previous one.
    const std::tuple<int, int, bool, bool> cases[] = {
        {1, 1, false, false}, // a one-page manual
        {1, 3, false, true},  {2, 3, true, true}, {3, 3, true, false}, {0, 3, false, true},
    };
    for (const auto& [page, count, previous, next] : cases) {
        EXPECT_EQ(previousPageEnabled(page), previous) << page << "/" << count;
        EXPECT_EQ(nextPageEnabled(page, count), next) << page << "/" << count;
    }
    EXPECT_FALSE(findNextEnabled(""));
    // A single space is searchable text, so the field's content must not be trimmed before this
    // check.
    EXPECT_TRUE(findNextEnabled(" "));
    EXPECT_EQ(thumbnailsHelp(true), "Hide page thumbnails");
    EXPECT_EQ(thumbnailsHelp(false), "Show page thumbnails");
    EXPECT_EQ(textFindStatus(true), "");
    EXPECT_EQ(textFindStatus(false), "Not found");
}

TEST(ManualReaderPresenter, FooterNamesTheSourceByItsHost) {
    const ManualFooter none = manualFooter(std::nullopt, "archive.example");
    EXPECT_EQ(none.credit, "Manual preserved by Color Computer Archive");
    EXPECT_EQ(none.source, ManualFooter::Source::none);

    const std::pair<QString, QString> links[] = {
        {"https://archive.example/manuals/a.pdf", "Archive source"},
        {"https://ARCHIVE.Example/manuals/a.pdf", "Archive source"},
        {"https://www.archive.example/a.pdf", "Project source"},
        {"https://project.example/a.pdf", "Project source"},
        {"manuals/a.pdf", "Project source"}, // no host
    };
    for (const auto& [url, title] : links) {
        const ManualFooter footer = manualFooter(asset("candidate", url), "archive.example");
        EXPECT_EQ(footer.source, ManualFooter::Source::link) << url.toStdString();
        EXPECT_EQ(footer.linkTitle, title) << url.toStdString();
        EXPECT_EQ(footer.credit, "Scan by the archive");
    }
    // The personal status decides before the URL does, so even a usable file URL yields no link
    // title.
    const ManualFooter personal = manualFooter(asset("personal", "file:///x.pdf"), "archive.example");
    EXPECT_EQ(personal.source, ManualFooter::Source::personal);
    EXPECT_TRUE(personal.linkTitle.isEmpty());
}

TEST(ManualReaderPresenter, APageSaysItIsComingOrWhyItWillNot) {
    EXPECT_EQ(pagePlaceholderText(3, false), QStringLiteral("Page 3\u2026"));
    EXPECT_EQ(pagePlaceholderText(12, true),
              "Page 12 could not be shown: the PDF reader stopped or did not answer in time.");
}
