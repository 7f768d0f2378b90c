/*
 * Checks how the update settings are kept in a key-value store and how they shape the JSON record
 * sent to the server. Changes go straight to the shared store, so tests read the raw text under
 * its keys or open a second object on the same store. Consent governs the rest: it decides whether
 * an installation ID may exist and whether request() adds statistics. The closing tests cover the
 * event fields and the way platform facts become statistics.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>

#include "common/InMemoryUserDefaults.h"
#include "updates/AppUpdatePreferences.h"

namespace {
// The keys are spelled out here and not taken from the class, so renaming one there makes these
// tests fail; values already stored under the old name would no longer be found.
const std::string automaticKey = "appUpdates.v1.automaticChecks";
const std::string consentKey = "appUpdates.v1.statisticsConsent";
const std::string idKey = "appUpdates.v1.installationID";
const QRegularExpression
    lowerUUID(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

QStringList keysOf(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}
} // namespace

TEST(AppUpdatePreferences, EmptyStoreReadsTheDefaultsAndStoresNothing) {
    auto store = std::make_shared<common::InMemoryUserDefaults>();
    AppUpdatePreferences preferences(store);
    EXPECT_TRUE(preferences.automaticChecks());
    EXPECT_EQ(preferences.consent(), AppUpdatePreferences::Consent::undecided);
    EXPECT_TRUE(preferences.installationID().isEmpty());
    // Reading a default must not store it; otherwise it could no longer be told from a choice the
    // user made.
    EXPECT_FALSE(store->stringValue(automaticKey));
    EXPECT_FALSE(store->stringValue(consentKey));
    EXPECT_FALSE(store->stringValue(idKey));
}

TEST(AppUpdatePreferences, StoredValuesReadAsTheirSettingOrTheDefault) {
    struct Case {
        std::optional<std::string> automatic; // stored as text
        std::optional<bool> automaticFlag;    // stored as a Boolean
        std::string consent;
        bool expectedAutomatic;
        AppUpdatePreferences::Consent expectedConsent;
    };
    using C = AppUpdatePreferences::Consent;
    // Matching is exact for both settings. The text "false" turns automatic checks off, while
    // "no", "0" and "FALSE" read as the default, true. "Share" and "DECLINE" differ in case from
    // the stored words and read as undecided.
    const Case cases[] = {
        {std::nullopt, false, "share", false, C::share},
        {std::nullopt, true, "decline", true, C::decline},
        // The file store writes a Boolean as this very text, so it is the Boolean false.
        {"false", std::nullopt, "undecided", false, C::undecided},
        {"no", std::nullopt, "Share", true, C::undecided},
        {"0", std::nullopt, "DECLINE", true, C::undecided},
        {"FALSE", std::nullopt, "", true, C::undecided},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<common::InMemoryUserDefaults>();
        if (c.automatic) {
            store->setString(automaticKey, *c.automatic);
        }
        if (c.automaticFlag) {
            store->setBool(automaticKey, *c.automaticFlag);
        }
        store->setString(consentKey, c.consent);
        AppUpdatePreferences preferences(store);
        EXPECT_EQ(preferences.automaticChecks(), c.expectedAutomatic) << c.automatic.value_or("<bool>");
        EXPECT_EQ(preferences.consent(), c.expectedConsent) << c.consent;
    }
}

TEST(AppUpdatePreferences, ChangesAreStoredAtOnceAndAnnouncedOnlyWhenTheyChangeSomething) {
    auto store = std::make_shared<common::InMemoryUserDefaults>();
    AppUpdatePreferences preferences(store);
    QSignalSpy automaticSpy(&preferences, &AppUpdatePreferences::automaticChecksChanged);
    QSignalSpy consentSpy(&preferences, &AppUpdatePreferences::consentChanged);

    preferences.setAutomaticChecks(true); // unchanged, still written
    EXPECT_EQ(store->stringValue(automaticKey), "true");
    preferences.setAutomaticChecks(false);
    EXPECT_EQ(store->stringValue(automaticKey), "false");
    // Two calls, one signal: true was already the value in force, though it had come from the
    // default and not from the store.
    EXPECT_EQ(automaticSpy.count(), 1);
    EXPECT_FALSE(AppUpdatePreferences(store).automaticChecks());

    preferences.setConsent(AppUpdatePreferences::Consent::decline);
    EXPECT_EQ(store->stringValue(consentKey), "decline");
    EXPECT_EQ(consentSpy.count(), 1);
    EXPECT_EQ(AppUpdatePreferences(store).consent(), AppUpdatePreferences::Consent::decline);
}

TEST(AppUpdatePreferences, InstallationIDExistsOnlyWhileSharingAndIsKeptUntilResetOrDecline) {
    auto store = std::make_shared<common::InMemoryUserDefaults>();
    AppUpdatePreferences preferences(store);
    using C = AppUpdatePreferences::Consent;

    preferences.setConsent(C::share);
    EXPECT_FALSE(store->stringValue(idKey)); // made on first use, not by the consent
    const QString first = preferences.installationID();
    EXPECT_TRUE(lowerUUID.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(preferences.installationID(), first);
    EXPECT_EQ(store->stringValue(idKey), first.toStdString());

    preferences.resetInstallationID();
    const QString second = preferences.installationID();
    EXPECT_NE(second, first);

    // Declining removes the stored ID, and from then on an empty text is returned instead of a new
    // ID being made.
    preferences.setConsent(C::decline);
    EXPECT_FALSE(store->stringValue(idKey));
    EXPECT_TRUE(preferences.installationID().isEmpty());
    preferences.resetInstallationID(); // nothing to do while declined
    EXPECT_FALSE(store->stringValue(idKey));

    preferences.setConsent(C::share);
    const QString third = preferences.installationID();
    // Sharing again starts with a new ID, so requests from before and after the decline do not
    // carry the same one.
    EXPECT_NE(third, second);

    // A stored identifier is returned as stored when it reads as a UUID, replaced otherwise.
    store->setString(idKey, "0B7C6E1E-7A53-4C51-9D4C-6A0E4CF0A0D1");
    // The capitals are kept, though newly made IDs are lower-case. The text was written straight
    // to the store, so the ID has to be read from there and not from a copy held in the object.
    EXPECT_EQ(preferences.installationID(), "0B7C6E1E-7A53-4C51-9D4C-6A0E4CF0A0D1");
    store->setString(idKey, "not-a-uuid");
    const QString replaced = preferences.installationID();
    EXPECT_TRUE(lowerUUID.match(replaced).hasMatch());
    EXPECT_EQ(store->stringValue(idKey), replaced.toStdString());
}

TEST(AppUpdatePreferences, RequestCarriesStatisticsOnlyWhileSharing) {
    auto store = std::make_shared<common::InMemoryUserDefaults>();
    AppUpdatePreferences preferences(store);
    preferences.setConsent(AppUpdatePreferences::Consent::decline);

    const QString requestID = AppUpdateRequest::freshRequestID();
    EXPECT_TRUE(lowerUUID.match(requestID).hasMatch()) << requestID.toStdString();
    EXPECT_NE(AppUpdateRequest::freshRequestID(), requestID);

    QJsonObject declined =
        QJsonDocument::fromJson(preferences.request("tessarine", "3.8.0", 25, requestID).toJson()).object();
    // The full key list is compared, so an extra field sent without consent would fail here.
    EXPECT_EQ(keysOf(declined), QStringList({"build", "product", "request_id", "schema_version", "version"}));
    EXPECT_EQ(declined["schema_version"].toInt(), 1);
    EXPECT_EQ(declined["request_id"].toString(), requestID);
    EXPECT_EQ(declined["build"].toInt(), 25);

    preferences.setConsent(AppUpdatePreferences::Consent::share);
    QJsonObject first =
        QJsonDocument::fromJson(preferences.request("tessarine", "3.8.0", 25, requestID).toJson()).object();
    QJsonObject second =
        QJsonDocument::fromJson(preferences.request("tessarine", "3.8.0", 25, requestID).toJson()).object();
    EXPECT_EQ(keysOf(first),
              QStringList({"build", "product", "request_id", "schema_version", "statistics", "version"}));
    const QJsonObject statistics = first["statistics"].toObject();
    EXPECT_EQ(keysOf(statistics),
              QStringList({"architecture", "installation_id", "language", "os_version", "region"}));
    EXPECT_TRUE(lowerUUID.match(statistics["installation_id"].toString()).hasMatch());
    // The installation ID is the same in both records because it comes from the preferences,
    // whereas the request ID is handed in by the caller.
    EXPECT_EQ(second["statistics"].toObject()["installation_id"], statistics["installation_id"]);
}

TEST(AppUpdateRequest, DownloadEventAddsItsThreeFields) {
    AppUpdateRequest request;
    request.requestID = AppUpdateRequest::freshRequestID();
    request.product = "tessarine";
    request.version = "3.8.0";
    request.build = 25;
    // The event carries the release on offer, 3.9.0 (build 31), next to the installed 3.8.0 (build
    // 25).
    request.event = AppUpdateRequest::downloadRequested;
    request.releaseVersion = "3.9.0";
    request.releaseBuild = 31;
    QJsonObject object = QJsonDocument::fromJson(request.toJson()).object();
    EXPECT_EQ(object["event"].toString(), "download_requested");
    EXPECT_EQ(object["release_version"].toString(), "3.9.0");
    EXPECT_EQ(object["release_build"].toInt(), 31);
    // None of the values set above holds a space, so one found here would come from the
    // formatting.
    EXPECT_FALSE(request.toJson().contains(' ')); // compact
}

TEST(AppUpdateStatistics, PlatformValuesAndTheirFallbacks) {
    struct Case {
        AppUpdatePlatformFacts facts;
        QString osVersion, architecture, language, region;
    };
    // Each row gives the raw facts and the four values expected from them. The system version is
    // brought to two parts: 6.1.0-18-amd64 gives 6.1 and a bare 5 gives 5.0. Of the architectures,
    // arm64 gives apple_silicon, while x86_64, arm and i386 give intel.
    const Case cases[] = {
        {{"6.1.0-18-amd64", "x86_64", {"en-GB", "de"}, "en_GB"}, "6.1", "intel", "en", "GB"},
        {{"6.5.13", "arm64", {"de-AT"}, "de_AT.UTF-8"}, "6.5", "apple_silicon", "de", "AT"},
        {{"6.1", "arm", {}, "fr"}, "6.1", "intel", "en", "ZZ"},
        {{"5", "i386", {"C"}, "C"}, "5.0", "intel", "und", "ZZ"},
        {{"6.8.0", "x86_64", {"es-419"}, "es_419"}, "6.8", "intel", "es", "419"},
    };
    // The first preferred language counts, up to its hyphen: en-GB before de gives en. An empty
    // list gives en too, and C gives und. The region follows the underscore, up to a dot:
    // de_AT.UTF-8 gives AT, and fr, which has none, gives ZZ.
    for (const auto& c : cases) {
        const AppUpdateStatistics statistics = AppUpdateStatistics::from("id", c.facts);
        EXPECT_EQ(statistics.osVersion, c.osVersion);
        EXPECT_EQ(statistics.architecture, c.architecture);
        EXPECT_EQ(statistics.language, c.language) << c.facts.preferredLanguages.join(',').toStdString();
        EXPECT_EQ(statistics.region, c.region) << c.facts.localeName.toStdString();
    }
    // The third part is kept here although the statistics drop it, and the suffix -18-amd64 is
    // ignored. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((AppUpdatePlatformFacts{"6.1.0-18-amd64", "x86_64", {}, "C"}.systemVersion()),
              (std::array<int, 3>{6, 1, 0}));
}
