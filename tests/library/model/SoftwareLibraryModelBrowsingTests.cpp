#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "CatalogFixtureJSON.h"
#include "ModelFixture.h"
#include "OccupiedWorkPool.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

using namespace model_fixture;
using library::LibraryBrowseQuery;
using library::SoftwareLibraryModel;
using Scope = LibraryBrowseQuery::Scope;
using Sort = LibraryBrowseQuery::Sort;

namespace {
// The test catalog with a second disk edition of Pinball that is filed under music and is not a
// getting-started pick, and that fails every other filter the first disk edition passes: another
// system, environment, processor and joystick use, no semigraphics, no spot check, no "flippers"
// tag and no cover.
CompanionLibraryResponse twoEditionAnswer() {
    CompanionLibraryResponse answer = snapshotAnswer(revision(1));
    nlohmann::json catalog = fixture::catalogJSON();
    nlohmann::json& pinball = catalog["titles"][0];
    nlohmann::json edition = pinball["releases"][0];
    edition["id"] = "rel-pin-disk2";
    edition["category"] = "Music/Players";
    edition["metadata"]["getting_started"] = false;
    edition["metadata"]["system"] = "coco1-2";
    edition["metadata"]["browse_categories"] = {"Music"};
    edition["metadata"]["primary_browse_category"] = "Music";
    edition["metadata"].erase("video_modes");
    edition["metadata"].erase("media_tags");
    edition["setup"]["status"] = "manual-setup";
    edition["setup"]["configuration"]["browse_environment"] = "os9";
    edition["setup"]["configuration"]["processor_requirement"] = "6309";
    edition["setup"]["configuration"]["hardware_support"] = {{"joystick", "required"}};
    edition["assets"] = nlohmann::json::array();
    pinball["releases"].push_back(edition);
    answer.snapshot->catalog = CompanionJSON::Value::parse(catalog.dump());
    return answer;
}

void loadAndSelect(ModelFixture& f, const LibraryBrowseQuery& query, const std::string& title) {
    // Change requests are answered without a snapshot, so the recorded choices stay as made here.
    f.companion->answer = [](const CompanionLibraryRequest& request) {
        return request.operation == Operation::snapshot ? twoEditionAnswer() : statusAnswer(revision(1));
    };
    runToEnd(f.model->load());
    f.model->setQuery(query);
    ASSERT_TRUE(f.finishFilterPass());
    f.model->setSelection(title);
    ASSERT_TRUE(f.model->selectedRow());
}
} // namespace

TEST(SoftwareLibraryModelBrowsing, SearchTextEntersAndLeavesTheSearchScope) {
    ModelFixture f;
    LibraryBrowseQuery started;
    started.category = "Games";
    started.media = "disk";
    started.sort = Sort::size;
    f.model->setQuery(started);

    f.model->setSearchText("pinball ");
    LibraryBrowseQuery expected;
    expected.scope = Scope::search;
    expected.text = "pinball ";
    expected.sort = Sort::size;
    EXPECT_EQ(f.model->query(), expected);

    // New text inside the search scope only replaces the text; filters set meanwhile stay.
    LibraryBrowseQuery filtered = f.model->query();
    filtered.system = "coco3";
    f.model->setQuery(filtered);
    f.model->setSearchText("cafe");
    EXPECT_EQ(f.model->query().system, "coco3");
    EXPECT_EQ(f.model->query().scope, Scope::search);

    // Blank text leaves the search for "all" and is kept as typed.
    f.model->setSearchText("  \n");
    EXPECT_EQ(f.model->query().scope, Scope::all);
    EXPECT_EQ(f.model->query().text, "  \n");

    // Blank text outside the search scope only sets the text.
    LibraryBrowseQuery plain;
    f.model->setQuery(plain);
    f.model->setSearchText(" ");
    EXPECT_EQ(f.model->query().scope, Scope::started);
    EXPECT_EQ(f.model->query().text, " ");

    // The same text again, and an equal query, start no filter pass.
    f.finishFilterPass();
    const int computed = f.model->rowComputations();
    f.model->setSearchText(" ");
    f.model->setQuery(f.model->query());
    f.settle();
    f.scheduler.advance(SoftwareLibraryModel::filterPause);
    f.settle();
    EXPECT_EQ(f.model->rowComputations(), computed);

    // Clearing filters keeps scope, text, category and sort.
    LibraryBrowseQuery busy;
    busy.scope = Scope::all;
    busy.text = "x";
    busy.category = "Games";
    busy.sort = Sort::modified;
    busy.media = "disk";
    busy.hardware = "joystick";
    busy.displayFeature = "sg8";
    busy.evidence = "manual";
    f.model->setQuery(busy);
    f.model->clearFilters();
    LibraryBrowseQuery cleared;
    cleared.scope = Scope::all;
    cleared.text = "x";
    cleared.category = "Games";
    cleared.sort = Sort::modified;
    EXPECT_EQ(f.model->query(), cleared);
}

TEST(SoftwareLibraryModelBrowsing, ChoosingAHiddenEditionRelaxesTheFiltersThatHideIt) {
    struct Case {
        const char* name;
        LibraryBrowseQuery query;
        const char* release;
        LibraryBrowseQuery expected;
    };
    LibraryBrowseQuery arcadeDisks;
    arcadeDisks.scope = Scope::all;
    arcadeDisks.category = "Games/Arcade";
    arcadeDisks.media = "disk";
    LibraryBrowseQuery disksOnly = arcadeDisks;
    disksOnly.category.clear();
    LibraryBrowseQuery started;
    LibraryBrowseQuery all;
    all.scope = Scope::all;
    const Case cases[] = {
        {"category fails, media holds", arcadeDisks, "rel-pin-disk2", disksOnly},
        {"not a getting-started pick", started, "rel-pin-disk2", all},
        {"shown already", started, "rel-pin-disk", started},
    };
    // Each other filter (and the cover scope) that the chosen edition fails is emptied alone; the media
    // filter, which it passes, stays.
    LibraryBrowseQuery disks = all;
    disks.media = "disk";
    const auto failing = [&disks](const std::function<void(LibraryBrowseQuery&)>& set) {
        LibraryBrowseQuery query = disks;
        set(query);
        return query;
    };
    const Case moreCases[] = {
        {"software type", failing([](auto& q) { q.softwareType = "Games"; }), "rel-pin-disk2", disks},
        {"system", failing([](auto& q) { q.system = "coco3"; }), "rel-pin-disk2", disks},
        {"environment", failing([](auto& q) { q.environment = "disk-basic"; }), "rel-pin-disk2", disks},
        {"processor", failing([](auto& q) { q.processor = "either"; }), "rel-pin-disk2", disks},
        {"hardware and its use", failing([](auto& q) {
             q.hardware = "joystick";
             q.hardwareUse = "optional";
         }),
         "rel-pin-disk2", disks},
        {"display", failing([](auto& q) { q.displayFeature = "semigraphics"; }), "rel-pin-disk2", disks},
        {"evidence", failing([](auto& q) { q.evidence = "checked"; }), "rel-pin-disk2", disks},
        {"search text", failing([](auto& q) { q.text = "flippers"; }), "rel-pin-disk2", disks},
        {"cover collection", failing([](auto& q) { q.scope = Scope::showcase; }), "rel-pin-disk2", disks},
    };
    std::vector<Case> every(std::begin(cases), std::end(cases));
    every.insert(every.end(), std::begin(moreCases), std::end(moreCases));
    for (const Case& c : every) {
        ModelFixture f;
        loadAndSelect(f, c.query, "archive.pinball");
        f.model->chooseRelease(c.release);
        EXPECT_EQ(f.model->query(), c.expected) << c.name;
        EXPECT_EQ(f.model->state().preferredReleaseID("archive.pinball"), c.release) << c.name;
        EXPECT_EQ(f.model->selection(), "archive.pinball") << c.name;
        ASSERT_TRUE(f.finishFilterPass());
        ASSERT_TRUE(f.model->selectedRelease()) << c.name;
        EXPECT_EQ(f.model->selectedRelease()->id, c.release) << c.name;
    }
}

TEST(SoftwareLibraryModelBrowsing, UnknownEditionsAndPreferredReleasesOutsideTheRow) {
    ModelFixture f;
    LibraryBrowseQuery arcade;
    arcade.scope = Scope::all;
    arcade.category = "Games/Arcade";
    loadAndSelect(f, arcade, "archive.pinball");
    f.model->chooseRelease("rel-cafe"); // another title's release
    f.model->chooseRelease("nothing");
    EXPECT_EQ(f.model->query(), arcade);
    EXPECT_FALSE(f.model->state().preferredReleaseID("archive.pinball"));

    // A preferred edition the query hides: the first matching one is shown.
    f.model->state().selectRelease("rel-pin-disk2", "archive.pinball");
    ASSERT_TRUE(f.finishFilterPass());
    ASSERT_TRUE(f.model->selectedRelease());
    EXPECT_EQ(f.model->selectedRelease()->id, "rel-pin-disk");

    f.model->setSelection(std::nullopt);
    f.model->chooseRelease("rel-pin-disk2");
    EXPECT_EQ(f.model->query(), arcade);
}

TEST(SoftwareLibraryModelBrowsing, LaunchLabels) {
    ManualClock clock;
    SteppedScheduler scheduler(clock);
    auto companion = std::make_shared<ScriptedCompanion>();
    SoftwareLibraryModel model(
        companion, [](std::vector<QUrl>, std::function<QCoro::Task<>()>) -> QCoro::Task<> { co_return; },
        [](QUrl) -> QCoro::Task<> { co_return; }, scheduler);
    const auto set = fixture::release("rel-star-1"); // project-owned, two disks
    const auto single = fixture::release("rel-cafe");
    EXPECT_TRUE(model.installations().insertsCompanionDiskSet(set));
    EXPECT_FALSE(model.installations().insertsCompanionDiskSet(single));
    EXPECT_EQ(model.installations().launchLabel(set, true), "Insert Disk Set\u2026");
    EXPECT_EQ(model.installations().launchLabel(set, false), "Download & Insert Disk Set\u2026");
    EXPECT_EQ(model.installations().launchLabel(single, true), "Insert Disk\u2026");
    EXPECT_EQ(model.installations().launchLabel(single, false), "Download & Insert\u2026");

    // Without a disk-set inserter no release inserts a set.
    ModelFixture f;
    EXPECT_FALSE(f.model->installations().insertsCompanionDiskSet(set));
    EXPECT_EQ(f.model->installations().launchLabel(set, false), "Download & Insert\u2026");
}

// A pass whose row computation ends without rows (its job dropped from the computation pool's queue, as at
// quit) stops the spinner and says so in the notice; the rows shown stay.
TEST(SoftwareLibraryModelBrowsing, AFailedFilterPassIsReportedAndStopsTheSpinner) {
    ModelFixture f;
    f.companion->answer = [](const CompanionLibraryRequest&) { return snapshotAnswer(revision(1)); };
    ASSERT_TRUE(runToEnd(f.model->load()).finished);
    ASSERT_TRUE(f.finishFilterPass());
    const std::vector<library::LibraryBrowseRow> shown = f.model->rows();
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(f.model->companionCatalogNotice());

    // Every thread of the computation pool waits, so the pass's job stays queued until it is dropped.
    OccupiedWorkPool occupied(platform::WorkPool::compute());
    const int computations = f.model->rowComputations();
    f.model->setSearchText("pinball");
    f.settle();
    f.scheduler.advance(SoftwareLibraryModel::filterPause);
    f.settle();
    ASSERT_EQ(f.model->rowComputations(), computations + 1);
    platform::WorkPool::compute().threads().clear();
    occupied.release();

    ASSERT_TRUE(spinUntil([&] { return !f.model->filtering(); }));
    EXPECT_EQ(f.model->companionCatalogNotice(),
              userMessage(std::make_exception_ptr(platform::WorkAbandoned())));
    EXPECT_EQ(f.model->rows().size(), shown.size());
}
