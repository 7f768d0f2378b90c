/*
 * Builds the settings that each end of the local companion link starts from, and refuses some
 * launches. Both roles grow from one preset for a user id, which fixes folder, socket name,
 * accepted identifiers and digests; the other role then changes the socket name and swaps the two
 * identifier sets. The forms without a user id take the effective one and may move the folder
 * through an environment variable. The validation half picks a role's preset, then throws if the
 * launch context holds a validation option or one of two refused identifiers.
 */
#include "Companion/CompanionConfiguration.h"

#include "Companion/CompanionFailure.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace CompanionTransport {

namespace {
constexpr const char* teamIdentifier = "QUENBURY01";

// Tests that run the program give it a folder of their own here, so that they never meet the
// user's running program, nor each other when they run side by side.
constexpr const char* privateFolderVariable = "TESSARINE_COMPANION_FOLDER";

// The folder of this process: the private one when the environment names an absolute folder,
// else the user's fixed one.
std::string folderOfThisProcess(uid_t euid) {
    const char* given = std::getenv(privateFolderVariable);
    // A relative or empty value falls through to the fixed folder, so the result never depends on
    // the working directory.
    if (given != nullptr && given[0] == '/') {
        return given;
    }
    // The overload with a user id must be called here: the one without calls this function and
    // would recurse without end.
    return Configuration::production(euid).directory;
}
} // namespace

// Cuts the build's list at semicolons, commas and spaces and lower-cases each piece: "AB,cd" gives
// "ab" from 0 to 2, then "cd" from 3 to 5, and start becomes 6, which ends the loop. Empty pieces,
// as between two separators in a row, are dropped, and the set merges duplicates.
std::set<std::string> buildPermittedExecutableDigests() {
    std::set<std::string> digests;
    std::string list = TESSARINE_COMPANION_SHA256;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";, ", start);
        if (end == std::string::npos)
            end = list.size();
        std::string digest = list.substr(start, end - start);
        std::transform(digest.begin(), digest.end(), digest.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!digest.empty())
            digests.insert(digest);
        start = end + 1;
    }
    return digests;
}

Configuration Configuration::production(uid_t euid) {
    Configuration configuration;
    configuration.directory = "/tmp/yarrowplus-companion-" + std::to_string(euid);
    configuration.timeout = 120.0;
    configuration.socketName = "service.sock";
    configuration.teamID = teamIdentifier;
    configuration.serverBundleIDs = {companionBundleID};
    configuration.clientBundleIDs = {tessarineBundleID};
    configuration.permittedExecutableDigests = buildPermittedExecutableDigests();
    return configuration;
}

Configuration Configuration::production() {
    Configuration configuration = production(::geteuid());
    configuration.directory = folderOfThisProcess(::geteuid());
    return configuration;
}

Configuration Configuration::yarrowRozo() {
    return production();
}

// Same folder, opposite direction: for user id 1000 this gives
// /tmp/yarrowplus-companion-1000/tessarine.sock beside service.sock, with servers and clients
// exchanged.
Configuration Configuration::tessarine(uid_t euid) {
    Configuration configuration = production(euid);
    configuration.socketName = "tessarine.sock";
    configuration.serverBundleIDs = {tessarineBundleID};
    configuration.clientBundleIDs = {companionBundleID};
    return configuration;
}

Configuration Configuration::tessarine() {
    Configuration configuration = tessarine(::geteuid());
    configuration.directory = folderOfThisProcess(::geteuid());
    return configuration;
}

} // namespace CompanionTransport

namespace CompanionValidation {

using CompanionTransport::Failure;
using CompanionTransport::FailureKind;

LaunchContext LaunchContext::current() {
    LaunchContext context;
    if (QCoreApplication::instance()) {
        for (const QString& argument : QCoreApplication::arguments()) {
            context.arguments.push_back(argument.toStdString());
        }
    }
    context.bundleIdentifier = CompanionTransport::tessarineBundleID;
    return context;
}

static bool hasArgument(const LaunchContext& context, const char* option) {
    // Only the whole argument counts: "--companion-validation-peer=x" is another argument.
    return std::find(context.arguments.begin(), context.arguments.end(), option) != context.arguments.end();
}

bool requested(const LaunchContext& context) {
    return hasArgument(context, rootOption) || hasArgument(context, peerOption);
}

void context(const LaunchContext& launch) {
    if (hasArgument(launch, rootOption) || hasArgument(launch, peerOption)) {
        throw Failure(FailureKind::untrustedPeer);
    }
}

CompanionTransport::Configuration configuration(bool forYarrowRozo, const LaunchContext& launch) {
    auto chosen = forYarrowRozo ? CompanionTransport::Configuration::yarrowRozo()
                                : CompanionTransport::Configuration::tessarine();
    if (requested(launch)) {
        context(launch);
    }
    // LaunchContext::current() fills in this program's own identifier, so these two can only come
    // from a context that a caller made or changed itself.
    if (launch.bundleIdentifier == "com.quenbury.yarrowplus.mac.uitesting" ||
        launch.bundleIdentifier == "com.quenbury.yarrowplus.tessarine.companionpreview") {
        throw Failure(FailureKind::unsafeEndpoint);
    }
    return chosen;
}

} // namespace CompanionValidation
