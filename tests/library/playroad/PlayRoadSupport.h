#pragma once

// The play road's setting: the companion double serving library answers on the real socket, a session
// document whose single-disk insertions land in a chosen drive, and a library model over the link.

#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Companion/CompanionLibraryAccess.h"
#include "Companion/Integration/LibraryDiskInsertion.h"
#include "CompanionLinkFixture.h"
#include "IntegrationTestSupport.h"
#include "library/SoftwareLibraryModel.h"

namespace play_road {

inline CompanionCatalogRevision firstRevision() {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = 1;
    return {common::Uuid(bytes), 1};
}

// An answer stamped with the first revision.
inline CompanionLibraryResponse stamped() {
    CompanionLibraryResponse response;
    response.catalogRevision = firstRevision();
    return response;
}

// The snapshot of the test catalog, listing one installed release when `installedRelease` is given.
inline CompanionLibraryResponse snapshotOf(const std::string& catalogText,
                                           std::optional<std::string> installedRelease,
                                           QUrl workingDirectory = QUrl("file:///tmp/installed")) {
    CompanionLibraryResponse response = stamped();
    CompanionLibrarySnapshot state;
    state.catalog = CompanionJSON::Value::parse(catalogText);
    if (installedRelease) {
        CompanionLibraryInstallation installation;
        installation.releaseID = *installedRelease;
        installation.packageSHA256 = "ab";
        installation.workingDirectory = std::move(workingDirectory);
        state.installations.push_back(installation);
    }
    response.snapshot = state;
    return response;
}

// The disk members answer of one disk, and the export answer of a file.
inline CompanionLibraryResponse oneDisk(const std::string& path) {
    CompanionLibraryResponse members = stamped();
    members.disks = std::vector<CompanionLibraryDisk>{{path, "disk"}};
    return members;
}
inline CompanionLibraryResponse exportedCopy(const std::string& file) {
    CompanionLibraryResponse copy = stamped();
    copy.exportedDiskURL = QUrl::fromLocalFile(QString::fromStdString(file));
    return copy;
}

// The library model of one session over the companion double, which answers each library operation
// with the response given for it, or serves its own library (`OwnLibrary`). The model's single-disk
// insertions go into `drive` of the document.
struct LibraryOverDouble {
    struct OwnLibrary {};

    LibraryOverDouble(integration_test::Harness& harness, integration_test::Document& document,
                      std::int64_t drive, const std::map<std::string, CompanionLibraryResponse>& answers)
        : link(companion_test::doubleExecutable()), insertion(harness.companion(), document.session),
          scheduler(clock) {
        QJsonObject library;
        for (const auto& [operation, answer] : answers) {
            library[QString::fromStdString(operation)] = QJsonDocument::fromJson(answer.encode()).object();
        }
        QJsonObject scenario;
        scenario["library"] = library;
        link.startDouble(scenario, "service");
        listening = link.waitForEvent("listening");
        connect(drive);
    }
    LibraryOverDouble(integration_test::Harness& harness, integration_test::Document& document,
                      std::int64_t drive, OwnLibrary)
        : link(companion_test::doubleExecutable()), insertion(harness.companion(), document.session),
          scheduler(clock) {
        listening = link.startOwnLibrary();
        connect(drive);
    }

    void connect(std::int64_t drive) {
        auto transport = std::make_shared<CompanionLibraryTransportAccess>(
            CompanionTransport::Client(link.configuration()));
        model = std::make_unique<library::SoftwareLibraryModel>(
            transport, nullptr,
            [this, drive](QUrl file) { return insertion.mountLibraryDisk(file, drive, {}); }, scheduler);
    }

    companion_test::LinkFixture link;
    bool listening = false;
    LibraryDiskInsertion insertion;
    ManualClock clock;
    SteppedScheduler scheduler;
    std::unique_ptr<library::SoftwareLibraryModel> model;
};

} // namespace play_road
