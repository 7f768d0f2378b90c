/*
 * Tests the user's library choices: favorites, preferred releases and installed releases. A change
 * applies locally at once and is then sent to the companion in the order made, while flush() and
 * shutdown() wait for the answers. In the other direction, a snapshot replaces the choices,
 * filtered by the catalog that is given with it. The state is reached through the model, so the
 * fixture's companion sees each request it sends.
 */
#include <gtest/gtest.h>

#include "Companion/CompanionLibraryRevisionAccess.h"
#include "ModelFixture.h"

using namespace model_fixture;
using library::SoftwareLibraryState;

TEST(SoftwareLibraryState, FavoritesChangeAtOnceAndGoToTheCompanionWithTheDisplayedToken) {
    ModelFixture f;
    f.companion->answer = [](const CompanionLibraryRequest& request) {
        return request.operation == Operation::snapshot ? snapshotAnswer(revision(1))
                                                        : statusAnswer(revision(1));
    };
    runToEnd(f.model->load());
    // Drops the load's own request, so that index 0 below is the favorite change.
    f.companion->requests.clear();
    SoftwareLibraryState& state = f.model->state();

    state.toggleFavorite("archive.cafe");
    EXPECT_TRUE(state.isFavorite("archive.cafe")); // before any answer
    EXPECT_TRUE(f.companion->requests.empty());    // sent from the event loop
    ASSERT_TRUE(spinUntil([&] { return f.companion->requests.size() == 1; }));
    const CompanionLibraryRequest& sent = f.companion->requests[0];
    EXPECT_EQ(sent.operation, Operation::setFavorite);
    EXPECT_EQ(sent.titleID, "archive.cafe");
    EXPECT_EQ(sent.enabled, true);
    // The token names the revision the user was looking at when making the change.
    EXPECT_EQ(sent.expectedRevisionToken, revision(1).token);

    // Ids that are too long or hold a control character change nothing and send nothing.
    const std::string longest(256, 'a');
    // One id is a character over the limit of 256, one holds a tab and one is empty. Each is tried
    // as a title and as a release, paired with a good id, so one bad id is enough to refuse the
    // call.
    for (const std::string& id : {std::string(257, 'a'), std::string("tab\there"), std::string()}) {
        state.toggleFavorite(id);
        state.selectRelease("rel-cafe", id);
        state.selectRelease(id, "archive.cafe");
    }
    EXPECT_TRUE(SoftwareLibraryState::validID(longest));
    // A zero-width space is invisible but is not an ASCII control character, so this needs a check
    // beyond the low character codes.
    EXPECT_FALSE(SoftwareLibraryState::validID("zero\u200bwidth"));
    f.settle();
    // The nine calls in the loop added nothing to the one request already sent.
    EXPECT_EQ(f.companion->requests.size(), 1u);
    EXPECT_EQ(state.favoriteTitleIDs(), std::set<std::string>({"archive.cafe"}));

    // Choosing the preferred release again sends nothing.
    state.selectRelease("rel-cafe", "archive.cafe");
    state.selectRelease("rel-cafe", "archive.cafe");
    f.settle();
    EXPECT_EQ(f.count(Operation::setPreferredRelease), 1u);
}

TEST(SoftwareLibraryState, OnlyTheLatestChangesAnswerApplies) {
    ModelFixture f;
    f.companion->answer = [](const CompanionLibraryRequest&) { return snapshotAnswer(revision(1)); };
    runToEnd(f.model->load());
    SoftwareLibraryState& state = f.model->state();

    // Held answers keep the first change in flight for as long as the test needs.
    f.companion->holding = true;
    f.companion->answer = [](const CompanionLibraryRequest& request) {
        CompanionLibraryResponse answer = statusAnswer(revision(1));
        // Only the first change is answered with an error, so an error shown later could come only
        // from the outdated answer.
        if (request.titleID == "archive.cafe") {
            answer.errorMessage = "Favorites could not be saved.";
        }
        return answer;
    };
    state.toggleFavorite("archive.cafe");
    ASSERT_TRUE(spinUntil([&] { return f.companion->heldCount() == 1; }));
    state.toggleFavorite("archive.pinball"); // made while the first is in flight
    // Shutting down waits for both changes to be answered.
    bool shutDown = false;
    auto shutdown = [&]() -> QCoro::Task<> {
        QCoro::Task<> flushing = f.model->shutdown();
        co_await flushing;
        shutDown = true;
    };
    auto running = shutdown();
    f.settle();
    EXPECT_FALSE(shutDown);
    // Holding ends before the release, so that the second change, sent once the first is answered,
    // is not held in its turn and shutdown can end.
    f.companion->holding = false;
    f.companion->release();
    ASSERT_TRUE(spinUntil([&] { return shutDown; }));
    EXPECT_EQ(f.count(Operation::setFavorite), 2u); // one after the other, both sent
    EXPECT_FALSE(state.saveError());                // the older change's error is dropped
    EXPECT_EQ(state.favoriteTitleIDs(), std::set<std::string>({"archive.cafe", "archive.pinball"}));

    // The latest change's error is shown; a snapshot clears it.
    f.companion->answer = [](const CompanionLibraryRequest&) {
        CompanionLibraryResponse answer = statusAnswer(revision(1));
        answer.errorMessage = "Favorites could not be saved.";
        return answer;
    };
    // With a single change pending, its answer is also the latest one, so this time the same error
    // is kept.
    state.toggleFavorite("archive.pinball");
    runToEnd(state.flush());
    EXPECT_EQ(state.saveError(), "Favorites could not be saved.");
    const CompanionLibrarySnapshot again = *snapshotAnswer(revision(1)).snapshot;
    state.applyRemoteSnapshot(again,
                              library::SoftwareLibraryCatalog::decode(again.catalog).companionDisksOnly());
    EXPECT_FALSE(state.saveError());
}

TEST(SoftwareLibraryState, SnapshotsKeepOnlyChoicesOfTheUsableCatalog) {
    ModelFixture f;
    SoftwareLibraryState& state = f.model->state();
    CompanionLibrarySnapshot snapshot = *snapshotAnswer(std::nullopt).snapshot;
    // Only the first favorite survives: the second title has just a hard-disk release, which
    // companionDisksOnly() removes, and the third is not in the catalog.
    snapshot.favorites = {"archive.cafe", "archive.nitros9", "missing"};
    // The pairs are title to release. The last one names a release that the catalog does have, but
    // that does not help when its title is unknown.
    snapshot.preferredReleaseIDs = {
        {"archive.pinball", "rel-pin-disk"}, {"archive.cafe", "rel-pin-cas"}, {"missing", "rel-cafe"}};
    // The hash serves as a marker here, to tell two records of the same release apart.
    const auto installation = [](const std::string& release, const char* sha) {
        CompanionLibraryInstallation record;
        record.releaseID = release;
        record.packageSHA256 = sha;
        record.workingDirectory = QUrl("file:///tmp/installed");
        return record;
    };
    snapshot.installations = {installation("rel-cafe", "first"), installation("rel-nitros-hd", "hard"),
                              installation("rel-cafe", "second")};
    state.applyRemoteSnapshot(snapshot,
                              library::SoftwareLibraryCatalog::decode(snapshot.catalog).companionDisksOnly());
    EXPECT_EQ(state.favoriteTitleIDs(), std::set<std::string>({"archive.cafe"}));
    EXPECT_EQ(state.preferredReleaseIDs(),
              (std::map<std::string, std::string>{{"archive.pinball", "rel-pin-disk"}}));
    // Three records leave one entry: the hard-disk release is dropped, and of the two records for
    // rel-cafe the later one wins.
    ASSERT_EQ(state.installedReleases().size(), 1u);
    EXPECT_EQ(state.installedReleases().at("rel-cafe").packageSHA256, "second");

    // flush() with no change made returns at once.
    EXPECT_TRUE(runToEnd(state.flush()).finished);
}
