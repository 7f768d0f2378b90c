/*
 * Drives installing, removing and launching through the model's `installations()` and checks the
 * requests sent, the published state and the disks inserted. A launch runs from `play` through
 * install, disk members and disk export to an inserter; with several candidate disks it stops at a
 * media choice, and `chooseLaunchMember` takes it on from there. The work is asynchronous, so
 * tests wait with `spinUntil` for a visible result and use `settle` before checking that nothing
 * more happened. Time moves by hand through the scheduler, which makes the poll interval exact.
 * Answers have to be scripted before the action that asks for them.
 */
#include <gtest/gtest.h>

#include "CatalogFixtureJSON.h"
#include "Companion/CompanionFailure.h"
#include "InstallingFixture.h"
#include "ModelFixture.h"

using namespace model_fixture;
using library::LibraryInstallations;
using library::LibraryMediaChoice;
using library::SoftwareLibraryModel;
using library::SoftwareLibraryRelease;

TEST(SoftwareLibraryModelInstallation, PollsTheStatusEvery350msUntilTheInstallationIsRecorded) {
    Installing f;
    f.answers[Operation::install] = {answerOf(true)};
    // The first poll finds the installation still running, and the second brings a snapshot that
    // lists the release, which ends the polling.
    f.answers[Operation::installStatus] = {answerOf(true), answerOf(false, "rel-cafe")};
    const SoftwareLibraryRelease release = releaseNamed(*f.model, "rel-cafe");
    // The progress is announced by the installations side alone: the catalog's views are not redrawn.
    int catalogChanges = 0;
    int installationChanges = 0;
    // Connected after the fixture has loaded the model, so signals from the load are not counted.
    QObject::connect(f.model, &SoftwareLibraryModel::changed, [&] { ++catalogChanges; });
    QObject::connect(&f.model->installations(), &LibraryInstallations::changed,
                     [&] { ++installationChanges; });
    f.model->installations().install(release, false);
    // The release is marked as installing before `install` returns, without a turn of the event
    // loop.
    EXPECT_EQ(f.model->installations().installingReleaseID(), "rel-cafe");
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().installProgress().has_value(); }));
    // Checked while the installation runs, before the last status answer brings a new snapshot;
    // the count is not looked at again after that.
    EXPECT_EQ(catalogChanges, 0);
    EXPECT_GE(installationChanges, 2);
    EXPECT_EQ(operations(*f.companion), std::vector<Operation>({Operation::install}));
    EXPECT_EQ(f.companion->requests[0].releaseID, "rel-cafe");
    EXPECT_EQ(f.companion->requests[0].expectedRevisionToken, revision(1).token);

    // One millisecond short of the interval no status request may go out; the next step reaches
    // 350 ms exactly and the second request appears.
    f.scheduler.advance(349ms);
    f.settle();
    EXPECT_EQ(f.companion->requests.size(), 1u);
    f.scheduler.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return f.companion->requests.size() == 2; }));
    // Seeing the request does not mean its answer has been handled. Settling lets the model take
    // that answer and begin its next wait before the clock moves again.
    f.settle();
    f.scheduler.advance(LibraryInstallations::installPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
    EXPECT_EQ(operations(*f.companion), std::vector<Operation>({Operation::install, Operation::installStatus,
                                                                Operation::installStatus}));
    EXPECT_FALSE(f.model->installations().installProgress());
    EXPECT_TRUE(f.model->installations().installationErrors().empty());
    EXPECT_EQ(f.model->state().installedReleases().count("rel-cafe"), 1u);

    // Installing ends, but the choices hold no installation of the release.
    Installing missing;
    // This answer says that nothing is being installed but has no snapshot, so the release never
    // joins the installed ones. The model reports that as an error under the release's ID, not as
    // a success.
    missing.answers[Operation::install] = {answerOf(false)};
    missing.model->installations().install(releaseNamed(*missing.model, "rel-cafe"), false);
    ASSERT_TRUE(spinUntil([&] { return !missing.model->installations().installingReleaseID(); }));
    EXPECT_EQ(missing.model->installations().installationErrors().at("rel-cafe"),
              "The installation did not complete. Your existing files have been preserved.");
}

TEST(SoftwareLibraryModelInstallation, RefusalsAndCancellation) {
    Installing f;
    f.answers[Operation::install] = {answerOf(true)};
    // Scripted as still running, so the installation could not end by itself; the cancellation has
    // to end it.
    f.answers[Operation::installStatus] = {answerOf(true)};
    const SoftwareLibraryRelease release = releaseNamed(*f.model, "rel-cafe");
    f.model->installations().install(release, false);
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().installProgress().has_value(); }));
    f.model->installations().install(releaseNamed(*f.model, "rel-pin-disk"), false); // one at a time
    f.settle();
    EXPECT_EQ(f.companion->requests.size(), 1u);

    // Cancelled during the 350 ms wait: the notice, one cancel request, the state cleared.
    f.model->installations().cancelInstallation();
    // The clock stands still here, so the poll wait cannot run out. Each turn runs the scheduler's
    // posted work so that the cancelled wait can finish.
    ASSERT_TRUE(spinUntil([&] {
        f.scheduler.runPosted();
        return !f.model->installations().installingReleaseID();
    }));
    f.settle();
    EXPECT_EQ(f.model->installations().installationNotice(),
              "Download canceled. You can try again whenever you\u2019re ready.");
    EXPECT_EQ(f.count(Operation::cancelInstallation), 1u);
    // Cancelling came before the first 350 ms had passed, so no status was ever asked for.
    EXPECT_EQ(f.count(Operation::installStatus), 0u);
    EXPECT_FALSE(f.model->installations().installProgress());
    f.model->installations().cancelInstallation(); // nothing runs: nothing sent
    f.settle();
    EXPECT_EQ(f.count(Operation::cancelInstallation), 1u);

    // A release whose package changed since it was shown is refused with the refresh text.
    SoftwareLibraryRelease changed = release;
    changed.packageSHA256 = "0000";
    f.model->installations().install(changed, false);
    // The error is there as soon as `install` returns. The install count below stays at 1, from
    // the first installation, so the refusal happens without asking the companion.
    EXPECT_EQ(f.model->installations().installationErrors().at("rel-cafe"),
              "The Software Library changed. Select the title again from the refreshed catalog.");
    f.settle();
    EXPECT_EQ(f.count(Operation::install), 1u);

    // Before the first load has ended nothing is installed.
    ModelFixture fresh;
    fresh.model->installations().install(release, false);
    fresh.settle();
    EXPECT_TRUE(fresh.companion->requests.empty());
}

TEST(SoftwareLibraryModelLaunch, SingleDisksAndTheStartingMediaChoice) {
    Installing f;
    // The install answer is already final and lists the release, so the launch goes on to the disk
    // members without polling.
    f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
    // One disk without a receipt is enough to launch; with several disks the receipt is required,
    // as the failure cases of the next test show.
    f.answers[Operation::diskMembers] = {membersAnswer({"CAFE.DSK"}, std::nullopt)};
    f.answers[Operation::exportDisk] = {exportAnswer("/exports/CAFE.DSK")};
    f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().launchMessage().has_value(); }));
    EXPECT_EQ(*f.model->installations().launchMessage(),
              "The disk is inserted. Follow the loading instructions on your CoCo.");
    EXPECT_EQ(operations(*f.companion),
              std::vector<Operation>({Operation::install, Operation::diskMembers, Operation::exportDisk}));
    EXPECT_EQ(f.companion->requests[2].memberPath, "CAFE.DSK");
    ASSERT_EQ(f.inserted.size(), 1u);
    EXPECT_EQ(f.inserted[0], QUrl::fromLocalFile("/exports/CAFE.DSK"));
    EXPECT_FALSE(f.model->installations().launchBusy());

    // Three candidates and no selection: a media choice; the second one chosen is exported.
    f.companion->requests.clear();
    // With three disks the receipt names the release but selects none of them, so the model has to
    // ask.
    f.answers[Operation::diskMembers] = {membersAnswer({"A.DSK", "B.DSK", "C.DSK"}, "rel-cafe")};
    f.asked.clear();
    f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
    // Waits for both conditions: the choice has to be open and the installation step over before
    // the launch state is checked.
    ASSERT_TRUE(spinUntil([&] {
        return f.model->installations().mediaChoice().has_value() &&
               !f.model->installations().installingReleaseID();
    }));
    // An open choice does not count as a busy launch; the model is waiting for the user.
    EXPECT_FALSE(f.model->installations().launchBusy());
    // The copy stays usable after `chooseLaunchMember`, which withdraws the model's own choice at
    // once. Its token ties it to revision 1, the catalog on display.
    const LibraryMediaChoice choice = *f.model->installations().mediaChoice();
    EXPECT_EQ(choice.candidates.size(), 3u);
    EXPECT_EQ(choice.companionToken, revision(1).token);
    f.model->installations().chooseLaunchMember("B.DSK", choice);
    EXPECT_FALSE(f.model->installations().mediaChoice());
    // The count is 2 because the disk from the first launch is still in the list.
    ASSERT_TRUE(spinUntil([&] { return f.inserted.size() == 2; }));
    EXPECT_EQ(f.companion->requests.back().operation, Operation::exportDisk);
    EXPECT_EQ(f.companion->requests.back().memberPath, "B.DSK");
}

// Each case breaks the launch at a different step: no disk to pick, several disks without a
// receipt, and an export answer without a URL. In the first two the export is scripted to succeed,
// so the error must come from the members.
TEST(SoftwareLibraryModelLaunch, FailuresArePublishedAsLaunchErrors) {
    struct Case {
        const char* name;
        CompanionLibraryResponse members;
        CompanionLibraryResponse exported;
        const char* text;
    };
    CompanionLibraryResponse noURL = statusAnswer(revision(1));
    const Case cases[] = {
        {"no disks", membersAnswer({}, std::nullopt), exportAnswer("/x.dsk"),
         "This installation has no supported floppy disk image."},
        {"several, no receipt", membersAnswer({"A.DSK", "B.DSK"}, std::nullopt), exportAnswer("/x.dsk"),
         "Yarrow Rozo did not return the installation record."},
        {"no copy", membersAnswer({"A.DSK"}, std::nullopt), noURL, "Yarrow Rozo did not return a disk copy."},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps an earlier launch error from satisfying the wait
        // below.
        Installing f;
        f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
        f.answers[Operation::diskMembers] = {c.members};
        f.answers[Operation::exportDisk] = {c.exported};
        f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
        ASSERT_TRUE(spinUntil([&] { return f.model->installations().launchError().has_value(); })) << c.name;
        EXPECT_EQ(*f.model->installations().launchError(), c.text) << c.name;
        EXPECT_TRUE(f.inserted.empty()) << c.name;
        EXPECT_FALSE(f.model->installations().launchBusy()) << c.name;
    }

    // A choice pinned to another revision: the refresh text and no request.
    Installing f;
    LibraryMediaChoice stale;
    stale.release = releaseNamed(*f.model, "rel-cafe");
    // The model was loaded at revision 1, so the token of revision 9 cannot match. The launch ends
    // before an export is requested.
    stale.companionToken = revision(9).token;
    f.model->installations().chooseLaunchMember("A.DSK", stale);
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().launchError().has_value(); }));
    EXPECT_EQ(*f.model->installations().launchError(),
              "The Software Library changed. Select the title again from the refreshed catalog.");
    EXPECT_TRUE(f.companion->requests.empty());
    EXPECT_FALSE(f.model->installations().launchBusy());
}

TEST(SoftwareLibraryModelLaunch, ReviewedDiskSetsGoInWholeAndInOrder) {
    // The project-owned title with a third disk.
    CompanionLibraryResponse catalog = snapshotAnswer(revision(1));
    nlohmann::json catalogJSON = fixture::catalogJSON();
    nlohmann::json& release = catalogJSON["titles"][2]["releases"][0];
    nlohmann::json& owned = release["metadata"]["owned_game"];
    // Copied from the second disk so that the new entry has the same fields; only its path and
    // hash differ.
    nlohmann::json third = owned["disks"][1];
    third["path"] = "STAR3.DSK";
    third["sha256"] = std::string(64, '3');
    // The third disk has to be entered in the disk list, both lists of selected members and the
    // list of hashes. Leaving one out would make the catalog disagree with itself. Targets count
    // from zero, so the third disk goes to `disk2`.
    owned["disks"].push_back(third);
    owned["setup"]["selected_members"].push_back({{"path", "STAR3.DSK"}, {"target", "disk2"}});
    owned["setup"]["validation"]["disk_sha256s"].push_back(std::string(64, '3'));
    release["setup"]["selectedMembers"].push_back({{"path", "STAR3.DSK"}, {"target", "disk2"}});
    catalog.snapshot->catalog = CompanionJSON::Value::parse(catalogJSON.dump());
    // `true` supplies the inserter for disk sets; without it no release counts as a set and the
    // disks would not go in together.
    Installing f(true, catalog);
    const SoftwareLibraryRelease& star = releaseNamed(*f.model, "rel-star-1");
    ASSERT_TRUE(f.model->installations().insertsCompanionDiskSet(star));
    f.answers[Operation::install] = {answerOf(false, "rel-star-1")};
    // The three disks are all present, but the second comes first. The order alone makes the model
    // refuse the set, before it exports any disk.
    f.answers[Operation::diskMembers] = {
        membersAnswer({"STAR2.DSK", "STAR1.DSK", "STAR3.DSK"}, "rel-star-1", star.packageSHA256)};
    f.model->installations().play(star);
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().launchError().has_value(); }));
    EXPECT_EQ(*f.model->installations().launchError(),
              "Yarrow Rozo did not return the complete reviewed disk set.");
    EXPECT_EQ(f.count(Operation::exportDisk), 0u);
    EXPECT_TRUE(f.insertedSets.empty());

    f.companion->requests.clear();
    // Counting starts again, so the new lists are read from their first answers.
    f.asked.clear();
    f.answers[Operation::diskMembers] = {
        membersAnswer({"STAR1.DSK", "STAR2.DSK", "STAR3.DSK"}, "rel-star-1", star.packageSHA256)};
    // One answer for each export, taken in turn: the first request gets `1.dsk` and the third gets
    // `3.dsk`. The inserted URLs therefore show the order of the exports too.
    f.answers[Operation::exportDisk] = {exportAnswer("/exports/1.dsk"), exportAnswer("/exports/2.dsk"),
                                        exportAnswer("/exports/3.dsk")};
    f.model->installations().play(star);
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().launchMessage().has_value(); }));
    EXPECT_EQ(*f.model->installations().launchMessage(),
              "Disk set inserted in TS0\u2013TS2. Follow the loading instructions on your CoCo.");
    std::vector<std::string> exported;
    for (const auto& request : f.companion->requests) {
        if (request.operation == Operation::exportDisk) {
            exported.push_back(*request.memberPath);
        }
    }
    EXPECT_EQ(exported, std::vector<std::string>({"STAR1.DSK", "STAR2.DSK", "STAR3.DSK"}));
    ASSERT_EQ(f.insertedSets.size(), 1u);
    EXPECT_EQ(f.insertedSets[0],
              std::vector<QUrl>({QUrl::fromLocalFile("/exports/1.dsk"), QUrl::fromLocalFile("/exports/2.dsk"),
                                 QUrl::fromLocalFile("/exports/3.dsk")}));
    EXPECT_EQ(f.catalogChecks, 1);
    // The inserter awaits the check it is handed before it records the set, so this status request
    // follows the three exports. No list is scripted for it, and the fixture answers with revision
    // 1, which matches the catalog on display.
    EXPECT_EQ(f.companion->requests.back().operation, Operation::status); // the catalog check asked
}

TEST(SoftwareLibraryModelLaunch, BrowsePosition) {
    ModelFixture f;
    f.model->rememberBrowsePosition("a", 0.5);
    // With the same top entry, a move of 0.005 is too small to be recorded and the offset stays at
    // 0.5.
    f.model->rememberBrowsePosition("a", 0.505);
    EXPECT_EQ(f.model->browseOffset(), 0.5);
    // Offsets are kept within 0 to 1, so 1.7 becomes 1.0 and -3 below becomes 0.0.
    f.model->rememberBrowsePosition("a", 1.7);
    EXPECT_EQ(f.model->browseOffset(), 1.0);
    f.model->rememberBrowsePosition("b", -3);
    EXPECT_EQ(f.model->browseOffset(), 0.0);
    EXPECT_EQ(f.model->browseTopID(), "b");
    // Not a number cannot be clamped by comparison, so it is tried on its own; the offset must
    // still read 0.0.
    f.model->rememberBrowsePosition("c", std::nan(""));
    EXPECT_EQ(f.model->browseOffset(), 0.0);
}

// Removing an installation asks the companion with the displayed catalog's token and shows the
// choices it answers (the release no longer installed); a removal the companion refuses leaves the
// release installed and its error beside it; a removal while a media choice is open sends nothing,
// and a new catalog revision withdraws that choice with the refresh text.
TEST(SoftwareLibraryModelInstallation, RemovalAndACatalogChangeDuringAMediaChoice) {
    const struct {
        const char* name;
        bool refused;
    } cases[] = {{"removed", false}, {"refused", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installing f;
        f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
        f.model->installations().install(releaseNamed(*f.model, "rel-cafe"), false);
        ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
        ASSERT_EQ(f.model->state().installedReleases().count("rel-cafe"), 1u);
        // Drops the install request, so the removal is the only one left to compare.
        f.companion->requests.clear();

        f.answers[Operation::removeInstallation] = {snapshotAnswer(revision(1))}; // nothing installed
        if (c.refused) {
            // The scripted function is copied before it is replaced. The new one passes other
            // operations to the copy; calling the member itself would recurse without end.
            auto answer = f.companion->answer;
            f.companion->answer = [answer](const CompanionLibraryRequest& request) {
                if (request.operation == Operation::removeInstallation) {
                    // Thrown after the companion has recorded the request, so a refused removal
                    // still shows exactly one request below.
                    throw CompanionTransport::Failure::remote("The installation folder is in use.");
                }
                return answer(request);
            };
        }
        // The removal task is expected to finish even when the companion refuses; the refusal is
        // reported through `installationErrors`.
        ASSERT_TRUE(runToEnd(f.model->installations().removeInstallation("rel-cafe", std::nullopt)).finished);
        f.settle();
        EXPECT_EQ(operations(*f.companion), std::vector<Operation>{Operation::removeInstallation});
        EXPECT_EQ(f.companion->requests[0].releaseID, "rel-cafe");
        EXPECT_EQ(f.companion->requests[0].expectedRevisionToken, revision(1).token);
        EXPECT_EQ(f.model->state().installedReleases().count("rel-cafe"), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(f.model->installations().installationErrors().at("rel-cafe"),
                      "The installation folder is in use.");
        } else {
            EXPECT_TRUE(f.model->installations().installationErrors().empty());
        }
    }

    Installing f;
    f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
    // Two disks and a receipt without a selection make `play` stop at a media choice, the state in
    // which a removal must do nothing.
    f.answers[Operation::diskMembers] = {membersAnswer({"A.DSK", "B.DSK"}, "rel-cafe")};
    f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
    ASSERT_TRUE(spinUntil([&] {
        return f.model->installations().mediaChoice().has_value() &&
               !f.model->installations().installingReleaseID();
    }));
    f.companion->requests.clear();
    ASSERT_TRUE(runToEnd(f.model->installations().removeInstallation("rel-cafe", std::nullopt)).finished);
    f.settle();
    EXPECT_TRUE(f.companion->requests.empty());
    EXPECT_EQ(f.model->state().installedReleases().count("rel-cafe"), 1u);

    // Called directly, so the choice is withdrawn without loading another catalog.
    f.model->installations().catalogRevisionChanged();
    EXPECT_FALSE(f.model->installations().mediaChoice());
    EXPECT_EQ(f.model->installations().launchError(),
              "The Software Library changed. Select the title again from the refreshed catalog.");
    EXPECT_TRUE(f.inserted.empty());
}

// Stopping automatic loading while a chosen disk is being prepared ends the launch without a disk
// inserted, a message or an error; a later choice loads again.
TEST(SoftwareLibraryModelLaunch, StoppingAutomaticLoadingEndsThePreparationQuietly) {
    Installing f;
    f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
    f.answers[Operation::diskMembers] = {membersAnswer({"A.DSK", "B.DSK"}, "rel-cafe")};
    f.answers[Operation::exportDisk] = {exportAnswer("/exports/B.DSK")};
    f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
    ASSERT_TRUE(spinUntil([&] {
        return f.model->installations().mediaChoice().has_value() &&
               !f.model->installations().installingReleaseID();
    }));
    const LibraryMediaChoice choice = *f.model->installations().mediaChoice();
    // Set only after the choice is open, so the export is the one request held and the launch
    // stays busy in the middle of it.
    f.companion->holding = true;
    f.model->installations().chooseLaunchMember("B.DSK", choice);
    ASSERT_TRUE(spinUntil([&] { return f.companion->heldCount() == 1; }));
    EXPECT_TRUE(f.model->installations().launchBusy());

    f.model->installations().stopAutomaticLoading();
    // Cleared before the release so that the second launch below is answered at once. The held
    // export still gets its answer after the stop, and the model has to discard that disk.
    f.companion->holding = false;
    f.companion->release();
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().launchBusy(); }));
    f.settle();
    EXPECT_TRUE(f.inserted.empty());
    EXPECT_FALSE(f.model->installations().launchMessage());
    EXPECT_FALSE(f.model->installations().launchError());

    f.model->installations().play(releaseNamed(*f.model, "rel-cafe"));
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().mediaChoice().has_value(); }));
    f.model->installations().chooseLaunchMember("B.DSK", *f.model->installations().mediaChoice());
    // A count of 1 also shows that the stopped launch did not insert its disk late.
    ASSERT_TRUE(spinUntil([&] { return f.inserted.size() == 1; }));
    EXPECT_EQ(f.inserted[0], QUrl::fromLocalFile("/exports/B.DSK"));
}
