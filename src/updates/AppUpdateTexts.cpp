/*
 * Builds the wording of the update service as a fresh string on each call, with no shared state
 * and no order of calls. Variable parts are joined by concatenation instead of filling
 * placeholders, so a percent sign in a name or version comes through unchanged. They are inserted
 * as given, even when empty.
 */
#include "updates/AppUpdateTexts.h"

namespace updates::texts {
namespace {
// For "App", "1.2.0" and 34 this gives "App 1.2.0 (build 34)". It has no closing punctuation
// because available continues the sentence while upToDate ends it.
QString identityLine(const QString& name, const QString& version, std::int64_t build) {
    return name + u' ' + version + QStringLiteral(" (build ") + QString::number(build) + u')';
}
} // namespace

QString noCheckYet() {
    return QStringLiteral("No app check this launch.");
}
QString checking() {
    return QStringLiteral("Checking for updates\u2026");
}
QString available(const QString& name, const QString& version, std::int64_t build) {
    return identityLine(name, version, build) + QStringLiteral(" is available.");
}
QString upToDate(const QString& name, const QString& version, std::int64_t build) {
    return QStringLiteral("You\u2019re up to date: ") + identityLine(name, version, build) + u'.';
}
QString needsNewerSystem(const QString& minimum) {
    return QStringLiteral("The latest release requires Linux ") + minimum + QStringLiteral(" or newer.");
}
QString checkFailed() {
    return QStringLiteral("Couldn\u2019t check for updates. Please try again later.");
}
QString notConfigured() {
    return QStringLiteral("Update checks are not configured in this build.");
}
QString sharingOn() {
    return QStringLiteral("Basic platform statistics will be included in future checks.");
}
QString sharingOff() {
    return QStringLiteral("Update checks will continue without optional statistics.");
}
QString idReset() {
    return QStringLiteral(
        "The next shared check will use a new random ID. Existing server history is not erased.");
}

// Names what the five fields of AppUpdateStatistics hold, so a change to those fields needs a
// change here. It opens as a bare list because consentInformative puts it straight after "We
// include".
QString sharedDetails() {
    return QStringLiteral(
        "Linux version, ARM or Intel, preferred language, configured region, and a random "
        "installation ID. The ID can be reset and is not based on your hardware. No documents, "
        "emulator content, account name or hardware serial number are included.");
}
QString consentMessage() {
    return QStringLiteral("Share basic platform information?");
}
QString consentInformative(const QString& name) {
    return QStringLiteral("May ") + name +
           QStringLiteral(
               " include information about this computer to help us understand the platforms people "
               "use?\n\nWe include ") +
           sharedDetails() +
           QStringLiteral(
               "\n\nYour choice is remembered across app updates. You can change it in Updates & Privacy. "
               "Update checks and downloads work with either choice.");
}
QString share() {
    return QStringLiteral("Share");
}
QString dontShare() {
    return QStringLiteral("Don\u2019t Share");
}

QString offerMessage(const QString& name) {
    return QStringLiteral("A new version of ") + name + QStringLiteral(" is available");
}
// The release pair comes first and the installed pair second; both have the same types, so swapped
// arguments compile and reverse the offer. Release 1.3.0 build 40 over 1.2.0 build 34 gives
// "Version 1.3.0 (build 40)" and, on the next line, "You have 1.2.0 (build 34)."
QString offerInformative(const QString& releaseVersion, std::int64_t releaseBuild, const QString& version,
                         std::int64_t build) {
    return QStringLiteral("Version ") + releaseVersion + QStringLiteral(" (build ") +
           QString::number(releaseBuild) + QStringLiteral(")\nYou have ") + version +
           QStringLiteral(" (build ") + QString::number(build) +
           QStringLiteral(
               ").\n\nDownload the release now, then install it when you\u2019re ready. Your current session "
               "will stay open.");
}
QString downloadRelease() {
    return QStringLiteral("Download Release");
}
QString later() {
    return QStringLiteral("Later");
}
QString ok() {
    return QStringLiteral("OK");
}
} // namespace updates::texts
