/*
 * Tests how the browse position is recorded and restored, using a scroll surface made of plain
 * numbers and a clock moved by hand. An update schedules a search for the surface; once one is
 * found and the rows are there, the tracker scrolls to the remembered place, and from then on each
 * scroll is reported. A table position is a row id with the fraction of that row above the clip,
 * while a shelf position is a fraction of the scroll range without an id. Nothing scheduled
 * happens until a test runs the posted steps or advances the clock, so every check depends on that
 * order.
 */
#include <gtest/gtest.h>

#include "FakeEnvironment.h"
#include "ui/Library/Browser/BrowsePositionTracker.h"

namespace {

using Result = BrowsePositionTracker::Search::Result;

// A scroll surface on paper: a document of a given height (or a table of equal rows) seen through a
// clip of a given height.
class FakeSurface : public BrowseScrollSurface {
  public:
    double document = 0;
    double clip = 0;
    double top = 0;
    bool table = false;
    int rows = 0;
    double rowSize = 20;
    std::function<void()> scrolled;
    int scrolls = 0;

    bool hasDocument() const override { return true; }
    // A table's height follows from its rows and ignores document, so a table with no rows yet has
    // no height either.
    double documentHeight() const override { return table ? rows * rowSize : document; }
    double clipHeight() const override { return clip; }
    double clipTop() const override { return top; }
    // Calls the observer just as a user's scroll does, so the tracker also hears its own restore.
    // The counter lets a test show that no further restore took place.
    void scrollTo(double y) override {
        top = y;
        ++scrolls;
        if (scrolled) {
            scrolled();
        }
    }
    bool isTable() const override { return table; }
    int rowCount() const override { return rows; }
    int rowAt(double y) const override {
        const int row = static_cast<int>(y / rowSize);
        // A position below the last row gives -1: with 3 rows of 20, y = 70 falls in row 3, which
        // does not exist.
        return row >= 0 && row < rows ? row : -1;
    }
    double rowTop(int row) const override { return row * rowSize; }
    double rowHeight(int) const override { return rowSize; }
    void observeScroll(std::function<void()> callback) override { scrolled = std::move(callback); }

    // The user scrolls.
    void scrollBy(double y) {
        // y is the new top itself, not a distance. The counter is left alone, so scrolls holds
        // only the moves the tracker made.
        top = y;
        if (scrolled) {
            scrolled();
        }
    }
};

struct Report {
    std::optional<std::string> id;
    double offset;
};

// The members depend on their order: the scheduler takes the clock, and the tracker takes the
// scheduler and a search that reads result and surface. Tests may change result between steps, as
// it is read anew at each search.
struct TrackerFixture : ::testing::Test {
    ManualClock clock;
    SteppedScheduler scheduler{clock};
    std::shared_ptr<FakeSurface> surface = std::make_shared<FakeSurface>();
    Result result = Result::found;
    int searches = 0;
    std::vector<Report> reports;
    BrowsePositionTracker tracker{
        scheduler, [this](bool) {
            ++searches;
            return BrowsePositionTracker::Search{result, result == Result::found ? surface : nullptr};
        }};

    // Row ids "t0", "t1"...
    struct IDList : BrowseRowIDs {
        std::vector<std::string> list;
        std::size_t size() const override { return list.size(); }
        const std::string& operator[](std::size_t index) const override { return list[index]; }
    };
    static std::shared_ptr<const BrowseRowIDs> ids(int count) {
        auto ids = std::make_shared<IDList>();
        for (int i = 0; i < count; ++i) {
            ids->list.push_back("t" + std::to_string(i));
        }
        return ids;
    }
    void update(int count, bool table, std::optional<std::string> restoreID, double offset) {
        tracker.update(
            ids(count), table,
            [this](std::optional<std::string> id, double o) {
                reports.push_back({id, o});
            },
            std::move(restoreID), offset);
    }
};

} // namespace

TEST_F(TrackerFixture, TableRecordsTheTopRowAndTheFractionOfItAboveTheClip) {
    surface->table = true;
    surface->rows = 50;
    surface->clip = 200;
    update(50, true, std::nullopt, 0);
    scheduler.runPosted();
    ASSERT_TRUE(tracker.restored());
    // Drops whatever the restore reported, so the count below covers the user's scroll alone.
    reports.clear();
    // 110 / 20 falls in row 5, whose top is at 100; the 10 above the clip are half of its height
    // of 20, hence "t5" and 0.5.
    surface->scrollBy(110);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, "t5");
    EXPECT_DOUBLE_EQ(reports[0].offset, 0.5);
}

TEST_F(TrackerFixture, TableRestoresToTheRememberedRowAndFraction) {
    surface->table = true;
    surface->rows = 50;
    surface->clip = 200;
    update(50, true, std::string("t7"), 0.25);
    scheduler.runPosted();
    EXPECT_DOUBLE_EQ(surface->top, 145); // 7 x 20 + 0.25 x 20
    // The restore's own scroll is recorded, and later updates do not scroll again.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().id, "t7");
    const int scrolls = surface->scrolls;
    // A different row is asked for on purpose: a tracker that restored again would move to 600 and
    // raise the counter.
    update(50, true, std::string("t30"), 0.0);
    scheduler.runPosted();
    EXPECT_EQ(surface->scrolls, scrolls);
}

TEST_F(TrackerFixture, RestoreFallsBackToTheWholeRangeWhenTheRowIsGoneOrOnTheShelf) {
    struct Case {
        bool table;
        std::optional<std::string> id;
        double offset;
        double top;
    };
    // A table of 50 rows of 20 (1000 high) in a clip of 200: a range of 800. The shelf: 2000 in 500.
    const Case cases[] = {
        {true, std::string("filtered-away"), 0.5, 400},
        {true, std::nullopt, 0.25, 200},
        {false, std::string("t7"), 0.5, 750},
        {false, std::nullopt, 1.5, 1500},
        {false, std::nullopt, -1, 0},
    };
    // The expected tops are the offset times the range, with the offset held between 0 and 1. For
    // the table 0.5 x 800 = 400; for the shelf 0.5 x 1500 = 750, while 1.5 stops at 1500 and -1 at
    // 0. The shelf ignores the id "t7".
    for (const Case& c : cases) {
        ManualClock caseClock;
        SteppedScheduler caseScheduler(caseClock);
        auto fake = std::make_shared<FakeSurface>();
        fake->table = c.table;
        fake->rows = 50;
        fake->document = 2000;
        fake->clip = c.table ? 200 : 500;
        BrowsePositionTracker caseTracker(caseScheduler, [fake](bool) {
            return BrowsePositionTracker::Search{Result::found, fake};
        });
        caseTracker.update(ids(50), c.table, {}, c.id, c.offset);
        caseScheduler.runPosted();
        EXPECT_DOUBLE_EQ(fake->top, c.top) << c.table << " " << c.offset;
    }
}

TEST_F(TrackerFixture, ContentShorterThanTheClipStaysAtTheTopAndReportsAgainstOne) {
    surface->document = 300;
    surface->clip = 500;
    // The document is 200 shorter than the clip, so there is nowhere to scroll and the remembered
    // 0.8 must leave the top at 0. For reports the range counts as at least 1, which avoids
    // dividing by zero or by a negative number.
    update(4, false, std::nullopt, 0.8);
    scheduler.runPosted();
    EXPECT_DOUBLE_EQ(surface->top, 0);
    reports.clear();
    surface->scrollBy(0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, std::nullopt);
    EXPECT_DOUBLE_EQ(reports[0].offset, 0);
    surface->scrollBy(3); // a bounce past the end still reports y / 1
    EXPECT_DOUBLE_EQ(reports.back().offset, 3);
}

TEST_F(TrackerFixture, ShelfReportsAFractionOfTheWholeRange) {
    surface->document = 2500;
    surface->clip = 500;
    update(40, false, std::nullopt, 0);
    scheduler.runPosted();
    reports.clear();
    // The range is 2500 - 500 = 2000, so a top of 1000 is reported as 0.5.
    surface->scrollBy(1000);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, std::nullopt);
    EXPECT_DOUBLE_EQ(reports[0].offset, 0.5);
}

TEST_F(TrackerFixture, ATopWithoutARowReportsAFractionOfTheRange) {
    surface->table = true;
    surface->rows = 3;
    surface->clip = 40;
    update(3, true, std::nullopt, 0);
    scheduler.runPosted();
    reports.clear();
    surface->scrollBy(70); // past the last row
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].id, std::nullopt);
    // Three rows of 20 in a clip of 40 leave a range of 20. The reported fraction is not limited
    // to 1, so 70 gives 3.5.
    EXPECT_DOUBLE_EQ(reports[0].offset, 70.0 / 20.0);
}

TEST_F(TrackerFixture, NothingIsRecordedOrRestoredWithoutRowsUntilAnUpdateBringsThem) {
    surface->document = 2000;
    surface->clip = 500;
    // The surface is found even without rows, but the restore stays open. The scroll to 100 goes
    // unreported, so it cannot replace the remembered 0.5, which later gives 0.5 x 1500 = 750.
    update(0, false, std::nullopt, 0.5);
    scheduler.runPosted();
    EXPECT_TRUE(tracker.attached());
    EXPECT_FALSE(tracker.restored());
    surface->scrollBy(100);
    EXPECT_TRUE(reports.empty());
    update(10, false, std::nullopt, 0.5);
    scheduler.runPosted();
    EXPECT_TRUE(tracker.restored());
    EXPECT_DOUBLE_EQ(surface->top, 750);
}

TEST_F(TrackerFixture, RestoreWaitsForTheTableToHoldEveryRowWithTwentyRetries) {
    surface->table = true;
    // The tracker knows 50 ids while the table still has no rows. Scrolling now would miss the
    // target, so the restore has to be tried again later.
    surface->rows = 0;
    surface->clip = 200;
    update(50, true, std::string("t10"), 0);
    scheduler.runPosted();
    EXPECT_FALSE(tracker.restored());
    scheduler.advance(std::chrono::milliseconds(50 * 5));
    EXPECT_GT(tracker.restoreAttempts(), 0);
    EXPECT_FALSE(tracker.restored());
    surface->rows = 50;
    scheduler.advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(tracker.restored());
    EXPECT_DOUBLE_EQ(surface->top, 200);
}

TEST_F(TrackerFixture, SearchGivesUpAfterTwentyRetriesAndEachLaterUpdateSearchesOnce) {
    result = Result::none;
    surface->document = 2000;
    surface->clip = 500;
    update(10, false, std::nullopt, 0.5);
    scheduler.advance(std::chrono::seconds(5));
    // The first search and its 20 retries make 21. No timer may be left afterwards, or a list that
    // never appears would be searched for without end.
    EXPECT_EQ(searches, 21);
    EXPECT_EQ(tracker.attachAttempts(), 20);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    EXPECT_FALSE(tracker.attached());
    surface->scrollBy(10);
    EXPECT_TRUE(reports.empty());

    update(10, false, std::nullopt, 0.5);
    scheduler.advance(std::chrono::seconds(1));
    // The retries stay used up: this update adds one search and no new series.
    EXPECT_EQ(searches, 22);
    result = Result::found;
    update(10, false, std::nullopt, 0.5);
    scheduler.runPosted();
    EXPECT_TRUE(tracker.attached());
    EXPECT_TRUE(tracker.restored());
}

TEST_F(TrackerFixture, AListNotYetInAWindowIsSearchedAgainByRetryAndRestoredOnceShown) {
    result = Result::notInWindow;
    surface->document = 2000;
    surface->clip = 500;
    update(10, false, std::nullopt, 0.5);
    scheduler.runPosted();
    EXPECT_EQ(searches, 1);
    // Three retry delays bring three more searches after the first, so 4 in all.
    scheduler.advance(BrowsePositionTracker::retryDelay * 3);
    EXPECT_EQ(searches, 4);
    EXPECT_FALSE(tracker.attached());

    // The window is shown without another update: a retry finds the list and restores its position.
    result = Result::found;
    scheduler.advance(BrowsePositionTracker::retryDelay);
    // The retry finds the surface, and running the posted steps lets the restore finish: 0.5 x
    // (2000 - 500) = 750.
    scheduler.runPosted();
    EXPECT_TRUE(tracker.attached());
    EXPECT_TRUE(tracker.restored());
    EXPECT_DOUBLE_EQ(surface->top, 750);
}

TEST_F(TrackerFixture, ATableTrackerDoesNotTakeAShelf) {
    surface->document = 2000;
    surface->clip = 500;
    // The tracker is told to expect a table, but the surface found is a shelf. It must count this
    // as a failed attempt and not attach.
    update(10, true, std::nullopt, 0);
    scheduler.runPosted();
    EXPECT_FALSE(tracker.attached());
    EXPECT_EQ(tracker.attachAttempts(), 1);
}

TEST_F(TrackerFixture, ClearStopsTheReportsAndADestroyedTrackersStepsDoNothing) {
    surface->document = 2000;
    surface->clip = 500;
    update(10, false, std::nullopt, 0);
    scheduler.runPosted();
    reports.clear();
    tracker.clear();
    surface->scrollBy(100);
    EXPECT_TRUE(reports.empty());
    // Clearing also takes the callback off the surface, so the surface no longer holds a way back
    // into the tracker.
    EXPECT_FALSE(surface->scrolled);

    auto fake = std::make_shared<FakeSurface>();
    auto gone = std::make_unique<BrowsePositionTracker>(scheduler, [fake](bool) {
        return BrowsePositionTracker::Search{Result::found, fake};
    });
    gone->update(ids(3), false, {}, std::nullopt, 0);
    // The search is posted but has not run yet, so the tracker goes away with a step still waiting
    // in the scheduler.
    gone.reset();
    scheduler.runPosted(); // the scheduled search of the destroyed tracker does nothing
    EXPECT_FALSE(fake->scrolled);
}
