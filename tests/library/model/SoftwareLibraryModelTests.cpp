/*
 * Tests the library model against an in-process companion whose answer function each test replaces
 * as it needs. Requests are recorded there, so a test can check both what the model shows and what
 * it asked for. Time moves only when a test advances the stepped scheduler, which makes the poll
 * interval and the filter pause exact. Since work also passes through the event loop, tests settle
 * or spin before they look at a result or step the clock again.
 */
#include <gtest/gtest.h>

#include "CatalogFixtureJSON.h"
#include "Companion/CompanionLibraryRevisionAccess.h"
#include "ModelFixture.h"
#include "QtTestApplication.h"
#include "common/CancellationToken.h"
#include "library/LibraryFailureText.h"

using namespace model_fixture;
using library::LibraryBrowseQuery;
using library::SoftwareLibraryModel;

TEST(SoftwareLibraryModel, LoadsTheSnapshotAndSelectsTheFirstRow) {
    ModelFixture f;
    EXPECT_FALSE(f.model->catalog());
    EXPECT_EQ(f.model->query().scope, LibraryBrowseQuery::Scope::started);
    EXPECT_EQ(f.model->layout(), "Shelf");
    EXPECT_TRUE(f.model->recoveringInstallations());
    f.settle();
    // Building the model and running its pending work sends nothing; the first request comes from
    // load().
    EXPECT_TRUE(f.companion->requests.empty());

    f.companion->answer = [](const CompanionLibraryRequest&) {
        return snapshotAnswer(revision(1), {"archive.pinball", "archive.nitros9", "gone"});
    };
    auto loaded = runToEnd(f.model->load());
    ASSERT_TRUE(loaded.finished && !loaded.error);
    ASSERT_EQ(f.companion->requests.size(), 1u);
    const CompanionLibraryRequest& sent = f.companion->requests[0];
    EXPECT_EQ(sent.operation, Operation::snapshot);
    EXPECT_EQ(sent.ownedTitlesVersion, 1);
    EXPECT_EQ(sent.ownedDiskSetsVersion, 1);
    EXPECT_EQ(sent.personalTitlesVersion, 1);
    EXPECT_EQ(sent.libraryRevisionVersion, 1);
    // No catalog is displayed yet, so there is no revision token to send along.
    EXPECT_FALSE(sent.expectedRevisionToken);

    ASSERT_TRUE(f.model->catalog());
    EXPECT_FALSE(f.model->recoveringInstallations());
    EXPECT_FALSE(f.model->error());
    EXPECT_EQ(f.model->companionCatalogRevision(), revision(1));
    // Only disk releases stay: the hard-disk title is gone, and with it its favorite.
    EXPECT_EQ(f.model->catalog()->titles.size(), 4u);
    EXPECT_EQ(f.model->state().favoriteTitleIDs(), std::set<std::string>({"archive.pinball"}));
    EXPECT_FALSE(f.model->softwareTypes().empty());

    // Rows are computed by a filter pass of its own after the load, so rows and selection can be
    // checked only once that pass has ended.
    ASSERT_TRUE(f.finishFilterPass());
    EXPECT_FALSE(f.model->rows().empty());
    ASSERT_TRUE(f.model->selection());
    EXPECT_EQ(*f.model->selection(), f.model->rows().front().id());

    // A second load changes nothing and sends nothing.
    runToEnd(f.model->load());
    EXPECT_EQ(f.companion->requests.size(), 1u);
}

TEST(SoftwareLibraryModel, AnswersWithoutACatalogOrWithAnErrorTakeNothingOver) {
    ModelFixture f;
    f.companion->answer = [](const CompanionLibraryRequest&) {
        // The answer decodes well but has no snapshot, which load() reports as an error of its
        // own. The recovering and loading flags must still drop, or the model would look busy for
        // good.
        return CompanionLibraryResponse::decode(R"({"isInstalling":false})");
    };
    runToEnd(f.model->load());
    EXPECT_EQ(f.model->error(), "Yarrow Rozo did not return its disk catalog.");
    EXPECT_FALSE(f.model->recoveringInstallations());
    EXPECT_FALSE(f.model->loading());

    f.companion->answer = [](const CompanionLibraryRequest&) {
        CompanionLibraryResponse refused = snapshotAnswer(revision(1), {"archive.pinball"});
        // This answer has both a usable snapshot and an error message. The error wins: neither
        // catalog, revision nor favorite is taken from it.
        refused.errorMessage = "The library is being rebuilt.";
        return refused;
    };
    // A failed load leaves no catalog, so load() asks again here, unlike after a success, where a
    // second call sends nothing.
    runToEnd(f.model->load());
    EXPECT_EQ(f.model->error(), "The library is being rebuilt.");
    EXPECT_FALSE(f.model->catalog());
    EXPECT_FALSE(f.model->companionCatalogRevision());
    EXPECT_TRUE(f.model->state().favoriteTitleIDs().empty());

    // A catalog that fails its checks is refused whole, with the catalog's own message.
    f.companion->answer = [](const CompanionLibraryRequest&) {
        CompanionLibraryResponse broken = snapshotAnswer(revision(1));
        nlohmann::json catalog = fixture::catalogJSON();
        // A string where a number belongs makes decoding fail. One bad field in one release is
        // enough to refuse all titles.
        catalog["titles"][0]["releases"][0]["byteSize"] = "large";
        broken.snapshot->catalog = CompanionJSON::Value::parse(catalog.dump());
        return broken;
    };
    runToEnd(f.model->load());
    EXPECT_FALSE(f.model->catalog());
    ASSERT_TRUE(f.model->error());
    EXPECT_TRUE(f.model->error()->contains("byteSize")) << f.model->error()->toStdString();
    // The refused snapshot must not count as displayed either, although its answer had a valid
    // revision.
    EXPECT_FALSE(f.model->companionAccess()->displayed());
}

TEST(SoftwareLibraryModel, PollsTheRevisionEveryFiveSecondsAndFetchesOnlyChanges) {
    ModelFixture f;
    CompanionCatalogRevision current = revision(1);
    // The revision is captured by reference, so assigning it later in the test changes what the
    // companion reports from then on.
    f.companion->answer = [&](const CompanionLibraryRequest& request) {
        return request.operation == Operation::status ? statusAnswer(current) : snapshotAnswer(current);
    };
    common::CancellationSource stop;
    TaskOutcome<int> outcome;
    // The wrapper sets a flag once the monitor has returned, which is how the test can tell that
    // cancelling really ends the loop.
    auto monitor = [&]() -> QCoro::Task<> {
        QCoro::Task<> running = f.model->monitorCompanionCatalog(stop.token());
        co_await running;
        outcome.finished = true;
    };
    auto running = monitor();
    ASSERT_TRUE(spinUntil([&] { return f.model->catalog().has_value(); }));
    EXPECT_EQ(f.count(Operation::snapshot), 1u);
    // Settling lets the loop reach its sleep before the clock moves; time advanced earlier would
    // not count towards the interval.
    f.settle();
    // One millisecond short of the interval nothing may be sent; the next step of 1 ms makes 5000
    // ms and triggers the poll.
    f.scheduler.advance(4999ms);
    f.settle();
    EXPECT_EQ(f.count(Operation::status), 0u);
    f.scheduler.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return f.count(Operation::status) == 1; }));
    EXPECT_EQ(f.count(Operation::snapshot), 1u); // same revision: nothing fetched

    current = revision(2);
    f.settle();
    f.scheduler.advance(SoftwareLibraryModel::pollInterval);
    ASSERT_TRUE(spinUntil([&] { return f.model->companionCatalogRevision() == revision(2); }));
    // Two polls make two status requests. The two snapshots are the first load and the one fetched
    // because revision 2 differs from the displayed revision 1.
    EXPECT_EQ(f.count(Operation::status), 2u);
    EXPECT_EQ(f.count(Operation::snapshot), 2u);
    EXPECT_FALSE(f.model->companionCatalogNotice());

    // Cancelled while it sleeps: the loop ends without another request.
    f.settle();
    const std::size_t sent = f.companion->requests.size();
    stop.cancel();
    ASSERT_TRUE(spinUntil([&] {
        f.scheduler.runPosted();
        return outcome.finished;
    }));
    // Three intervals pass, enough for three more polls if the loop were still alive.
    f.scheduler.advance(SoftwareLibraryModel::pollInterval * 3);
    f.settle();
    EXPECT_EQ(f.companion->requests.size(), sent);
}

TEST(SoftwareLibraryModel, ACompanionWithoutRevisionsIsNeverAskedForItsStatus) {
    ModelFixture f;
    // With no revision in the snapshot there is nothing to compare a status answer with, so the
    // model keeps its first catalog and does not poll.
    f.companion->answer = [](const CompanionLibraryRequest&) { return snapshotAnswer(std::nullopt); };
    common::CancellationSource stop;
    auto running = f.model->monitorCompanionCatalog(stop.token());
    ASSERT_TRUE(spinUntil([&] { return f.model->catalog().has_value(); }));
    // Each turn settles first so that a timer, if one were set, would be pending before the clock
    // moves by a full interval.
    for (int poll = 0; poll < 3; ++poll) {
        f.settle();
        f.scheduler.advance(SoftwareLibraryModel::pollInterval);
    }
    f.settle();
    EXPECT_EQ(f.count(Operation::status), 0u);
    EXPECT_EQ(f.count(Operation::snapshot), 1u);
    stop.cancel();
    f.settle();
}

TEST(SoftwareLibraryModel, TwoFilterPassesWithinThePauseComputeOnce) {
    ModelFixture f;
    f.companion->answer = [](const CompanionLibraryRequest&) { return snapshotAnswer(revision(1)); };
    runToEnd(f.model->load());
    ASSERT_TRUE(f.finishFilterPass());
    // The load has already caused a computation, so the test counts from here instead of from
    // zero.
    const int before = f.model->rowComputations();

    LibraryBrowseQuery query = f.model->query();
    query.scope = LibraryBrowseQuery::Scope::all;
    f.model->setQuery(query);
    // The second query arrives 50 ms after the first, while the first is still waiting out the
    // pause. It replaces that pass, so the count rises by one; two separate passes would give
    // before + 2.
    f.scheduler.advance(50ms);
    query.text = "pinball";
    query.scope = LibraryBrowseQuery::Scope::search;
    f.model->setQuery(query);
    ASSERT_TRUE(f.finishFilterPass());
    f.settle();
    EXPECT_EQ(f.model->rowComputations(), before + 1);
    ASSERT_EQ(f.model->rows().size(), 1u);
    EXPECT_EQ(f.model->rows()[0].id(), "archive.pinball");
}

// Whether a failure is a cancellation: answered for every failure, none included, without throwing.
TEST(SoftwareLibraryModel, OnlyACancellationIsACancellation) {
    // The name is only printed when a case fails, to tell which row it was.
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool cancellation;
    };
    const Case cases[] = {
        {"none", nullptr, false},
        {"cancelled", std::make_exception_ptr(common::OperationCancelled()), true},
        {"standard", std::make_exception_ptr(std::runtime_error("broken")), false},
        {"not standard", std::make_exception_ptr(42), false},
    };
    // The last case holds a thrown int, which a handler for std::exception alone would not catch,
    // and the first holds no exception at all, which must not be rethrown.
    for (const Case& c : cases) {
        EXPECT_EQ(library::isCancellation(c.failure), c.cancellation) << c.name;
    }
}

// The software types are listed once each and sorted, whatever order the catalog gives them in: the
// titles come in reverse here, so that their types come unsorted.
TEST(SoftwareLibraryModel, SoftwareTypesAreSortedWhateverTheCatalogOrder) {
    ModelFixture f;
    nlohmann::json catalog = fixture::catalogJSON();
    std::reverse(catalog["titles"].begin(), catalog["titles"].end());
    f.companion->answer = [&](const CompanionLibraryRequest&) {
        CompanionLibraryResponse answer = snapshotAnswer(revision(1));
        answer.snapshot->catalog = CompanionJSON::Value::parse(catalog.dump());
        return answer;
    };
    ASSERT_TRUE(runToEnd(f.model->load()).finished);
    ASSERT_TRUE(f.model->catalog());
    std::vector<std::string> inCatalogOrder;
    // Builds the expected list from the model's own catalog. A type is added only at its first
    // appearance, so the list has no duplicates but keeps catalog order.
    for (const auto& title : f.model->catalog()->titles) {
        for (const auto& release : title.releases()) {
            for (const std::string& type : LibraryBrowseQuery::types(release, title.releases())) {
                if (std::find(inCatalogOrder.begin(), inCatalogOrder.end(), type) == inCatalogOrder.end()) {
                    inCatalogOrder.push_back(type);
                }
            }
        }
    }
    // Guards the test itself: if the fixture's types came out sorted already, the last check would
    // pass even for a model that does not sort.
    ASSERT_FALSE(std::is_sorted(inCatalogOrder.begin(), inCatalogOrder.end()))
        << "the case needs unsorted types";
    std::vector<std::string> sorted = inCatalogOrder;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(f.model->softwareTypes(), sorted);
}
