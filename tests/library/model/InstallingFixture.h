/*
 * Turns answer lists, one per operation, into a scripted install or launch: a test fills
 * `answers`, calls the model, then checks what the companion was sent and what the inserters
 * received. The constructor loads the model, so a test's lists come into play from its first
 * action on. The answers built here differ in what they can change: one with a snapshot brings a
 * new list of installations, while the others carry the revision and their own fields.
 */
#pragma once

// A loaded library model whose scripted companion answers each operation from a list, and the answers
// of installations and disk preparations, for the tests of installing and launching.

#include <map>
#include <stdexcept>

#include "ModelFixture.h"

namespace model_fixture {

inline CompanionLibraryInstallation installationOf(const std::string& releaseID,
                                                   QUrl workingDirectory = QUrl("file:///tmp/installed")) {
    CompanionLibraryInstallation installation;
    installation.releaseID = releaseID;
    installation.packageSHA256 = "ab";
    installation.workingDirectory = std::move(workingDirectory);
    return installation;
}

// An answer of the displayed revision; with `installedRelease` it carries a snapshot listing it.
inline CompanionLibraryResponse answerOf(bool installing,
                                         std::optional<std::string> installedRelease = std::nullopt,
                                         QUrl workingDirectory = QUrl("file:///tmp/installed")) {
    CompanionLibraryResponse answer = statusAnswer(revision(1));
    if (installedRelease) {
        // Replaces the whole answer, so it has to come before `isInstalling` and `progress` are
        // set below, or they would be lost.
        answer = snapshotAnswer(revision(1));
        answer.snapshot->installations.push_back(
            installationOf(*installedRelease, std::move(workingDirectory)));
    }
    answer.isInstalling = installing;
    if (installing) {
        SoftwareLibraryInstallProgress progress;
        progress.receivedBytes = 10;
        answer.progress = progress;
    }
    return answer;
}

inline const library::SoftwareLibraryRelease& releaseNamed(const library::SoftwareLibraryModel& model,
                                                           const std::string& id) {
    // Without a catalog the lookup cannot succeed, so the exception carries the model's own error
    // text to show the cause.
    if (!model.catalog()) {
        throw std::runtime_error("no catalog: " + model.error().value_or("").toStdString());
    }
    for (const auto& title : model.catalog()->titles) {
        for (const auto& release : title.releases()) {
            if (release.id == id) {
                return release;
            }
        }
    }
    throw std::runtime_error("no release " + id);
}

inline std::vector<Operation> operations(const ScriptedCompanion& companion) {
    std::vector<Operation> sent;
    for (const auto& request : companion.requests) {
        sent.push_back(request.operation);
    }
    return sent;
}

// A loaded model whose companion answers with `answers` per operation, in order (the last repeats).
struct Installing : ModelFixture {
    std::map<Operation, std::vector<CompanionLibraryResponse>> answers;
    // Requests so far for each operation that has a list. Clearing it makes the lists start again
    // at their first answer.
    std::map<Operation, std::size_t> asked;

    explicit Installing(bool withDiskSets = false,
                        CompanionLibraryResponse catalog = snapshotAnswer(revision(1)))
        : ModelFixture(withDiskSets) {
        answers[Operation::snapshot] = {catalog};
        companion->answer = [this](const CompanionLibraryRequest& request) {
            auto& list = answers[request.operation];
            if (list.empty()) {
                return statusAnswer(revision(1));
            }
            // The count is clamped to the last index: with two answers, four requests take the
            // indexes 0, 1, 1, 1.
            const std::size_t index = std::min(asked[request.operation]++, list.size() - 1);
            return list[index];
        };
        // The load needs the snapshot list and the answer function set above. Its requests are
        // dropped afterwards, so `requests[0]` is the first one the test itself causes.
        runToEnd(model->load());
        companion->requests.clear();
    }
};

inline CompanionLibraryResponse exportAnswer(const QString& path) {
    CompanionLibraryResponse answer = statusAnswer(revision(1));
    answer.exportedDiskURL = QUrl::fromLocalFile(path);
    return answer;
}

// `disks` is assigned even when there are no paths, which gives an empty list. The receipt is left
// out unless `receiptFor` names a release.
inline CompanionLibraryResponse membersAnswer(std::vector<std::string> paths,
                                              std::optional<std::string> receiptFor,
                                              const std::string& packageSHA256 = "") {
    CompanionLibraryResponse answer = statusAnswer(revision(1));
    std::vector<CompanionLibraryDisk> disks;
    for (auto& path : paths) {
        disks.push_back({std::move(path), "disk"});
    }
    answer.disks = std::move(disks);
    if (receiptFor) {
        SoftwareLibraryInstallationReceipt receipt;
        receipt.releaseID = *receiptFor;
        receipt.packageSHA256 = packageSHA256;
        receipt.workingDirectory = QUrl("file:///tmp/installed");
        answer.receipt = receipt;
    }
    return answer;
}

} // namespace model_fixture
