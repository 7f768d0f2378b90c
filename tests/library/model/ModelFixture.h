#pragma once

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <variant>

#include "CatalogFixture.h"
#include "Companion/CompanionJSON.h"
#include "FakeEnvironment.h"
#include "RunToEnd.h"
#include "ScriptedCompanion.h"
#include "library/SoftwareLibraryModel.h"

// runToEnd for a task without a value.
inline QCoro::Task<int> valueOf(QCoro::Task<> task) {
    co_await task;
    co_return 0;
}
inline TaskOutcome<int> runToEnd(QCoro::Task<> task) {
    return ::runToEnd(valueOf(std::move(task)));
}

namespace model_fixture {

using namespace std::chrono_literals;
using Operation = CompanionLibraryRequest::Operation;

inline CompanionCatalogRevision revision(int number) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(number);
    return {common::Uuid(bytes), number};
}

// A snapshot answer over the test catalog.
inline CompanionLibraryResponse snapshotAnswer(std::optional<CompanionCatalogRevision> catalogRevision,
                                               std::set<std::string> favorites = {}) {
    CompanionLibraryResponse response;
    CompanionLibrarySnapshot snapshot;
    snapshot.catalog = CompanionJSON::Value::parse(fixture::catalogText());
    snapshot.favorites = std::move(favorites);
    response.snapshot = std::move(snapshot);
    response.catalogRevision = catalogRevision;
    return response;
}

inline CompanionLibraryResponse statusAnswer(std::optional<CompanionCatalogRevision> catalogRevision) {
    CompanionLibraryResponse response;
    response.catalogRevision = catalogRevision;
    return response;
}

struct ModelFixture {
    ManualClock clock;
    SteppedScheduler scheduler{clock};
    std::shared_ptr<ScriptedCompanion> companion = std::make_shared<ScriptedCompanion>();
    // The model under test: the fixture's own, or one made elsewhere over the same parts (a window's).
    std::unique_ptr<library::SoftwareLibraryModel> owned;
    library::SoftwareLibraryModel* model = nullptr;

    // Files handed to the inserters.
    std::vector<QUrl> inserted;
    std::vector<std::vector<QUrl>> insertedSets;
    int catalogChecks = 0;

    // The inserters the model is made with; without disk sets, the set inserter is empty.
    library::SoftwareLibraryModel::InsertDiskSet insertDiskSet;
    library::SoftwareLibraryModel::InsertDisk insertDisk = [this](QUrl file) {
        return record(this, std::move(file));
    };

    explicit ModelFixture(bool withDiskSets = false) {
        if (withDiskSets) {
            insertDiskSet = [this](std::vector<QUrl> files, std::function<QCoro::Task<>()> check) {
                return recordSet(this, std::move(files), std::move(check));
            };
        }
        owned =
            std::make_unique<library::SoftwareLibraryModel>(companion, insertDiskSet, insertDisk, scheduler);
        model = owned.get();
    }

    static QCoro::Task<> record(ModelFixture* fixture, QUrl file) {
        fixture->inserted.push_back(file);
        co_return;
    }
    static QCoro::Task<> recordSet(ModelFixture* fixture, std::vector<QUrl> files,
                                   std::function<QCoro::Task<>()> check) {
        ++fixture->catalogChecks;
        QCoro::Task<> checking = check();
        co_await checking;
        fixture->insertedSets.push_back(std::move(files));
    }

    // Lets queued calls, posted work and finished worker jobs through.
    void settle() {
        for (int turn = 0; turn < 10; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.runPosted();
        }
    }

    // Ends the filter pause and waits for the newest pass to publish its rows.
    bool finishFilterPass() {
        settle();
        scheduler.advance(library::SoftwareLibraryModel::filterPause);
        return spinUntil([&] { return !model->filtering(); });
    }

    std::size_t count(Operation operation) const {
        return std::count_if(companion->requests.begin(), companion->requests.end(),
                             [&](const CompanionLibraryRequest& r) { return r.operation == operation; });
    }
};

} // namespace model_fixture
