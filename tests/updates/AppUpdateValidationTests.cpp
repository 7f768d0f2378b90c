/*
 * Tests the two gates an update answer passes through. Decoding with fromJson throws
 * AppUpdateDecodingError when the JSON has the wrong shape, and validate throws AppUpdateFailure
 * with invalidResponse when a well-formed value breaks a rule. The release tests call validate
 * directly on a fixture release after changing it. The response tests build a body from a request,
 * decode it and validate the result against that same request. Because the starting data passes, a
 * refusal can be put down to the change a case makes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ReleaseFixture.h"
#include "updates/AppUpdateError.h"
#include "updates/AppUpdateResponse.h"

using namespace release_fixture;

namespace {
// True only for an AppUpdateFailure that carries invalidResponse. A check that returns normally
// gives false, as does a failure with another code, and an exception of an unrelated type travels
// on and fails the test. A case therefore can't pass by breaking in some other way.
bool refusedAsInvalid(const std::function<void()>& check) {
    try {
        check();
    } catch (const AppUpdateFailure& failure) {
        return failure.error() == AppUpdateError::invalidResponse;
    }
    return false;
}

// Matches version 3.9.0 and build 31 of goodRelease(). If the two drift apart, the cases built on
// this folder are refused for the wrong folder and no longer test their own rule.
const QString folder = QStringLiteral("https://updates.example.test/dl/software/Tessarine/3.9.0-31/");
} // namespace

TEST(AppUpdateRelease, GoodReleasePassesAndEachBrokenRuleIsRefused) {
    EXPECT_NO_THROW(goodRelease().validate("tessarine", host));

    using Change = std::function<void(AppUpdateRelease&)>;
    // Addresses are judged by their exact spelling, not by where they lead: port 443 is the https
    // default, and "3.9.0-31/../3.9.0-31/" resolves to the right folder, yet both are refused. The
    // build and size cases use the first value outside the range at each end, so 0 and
    // 1,000,000,000 fail for the build while 999,999,999 passes in the next test.
    const std::pair<const char*, Change> mutations[] = {
        {"port",
         [](auto& r) { r.dmgURL = "https://updates.example.test:443/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"query", [](auto& r) { r.dmgURL = folder + "T.dmg?a"; }},
        {"fragment", [](auto& r) { r.dmgURL = folder + "T.dmg#a"; }},
        {"escape", [](auto& r) { r.dmgURL = folder + "%41.dmg"; }},
        {"user",
         [](auto& r) { r.dmgURL = "https://me@updates.example.test/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"other version folder",
         [](auto& r) { r.dmgURL = "https://updates.example.test/dl/software/Tessarine/3.8.0-31/T.dmg"; }},
        {"sub-folder", [](auto& r) { r.dmgURL = folder + "old/T.dmg"; }},
        {"dot-dot", [](auto& r) { r.dmgURL = folder + "../3.9.0-31/T.dmg"; }},
        {"upper-case ending", [](auto& r) { r.dmgURL = folder + "T.DMG"; }},
        {"upper-case scheme",
         [](auto& r) { r.dmgURL = "HTTPS://updates.example.test/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"plain http",
         [](auto& r) { r.dmgURL = "http://updates.example.test/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"upper-case host",
         [](auto& r) { r.dmgURL = "https://Updates.example.test/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"other host",
         [](auto& r) { r.dmgURL = "https://example.test/dl/software/Tessarine/3.9.0-31/T.dmg"; }},
        {"other product folder",
         [](auto& r) { r.dmgURL = "https://updates.example.test/dl/software/YarrowRozo/3.9.0-31/T.dmg"; }},
        {"notes file name",
         [](auto& r) { r.releaseNotesURL = "https://updates.example.test/downloads/index.html"; }},
        {"notes query", [](auto& r) { r.releaseNotesURL = "https://updates.example.test/downloads/?a"; }},
        {"notes other page", [](auto& r) { r.releaseNotesURL = "https://updates.example.test/"; }},
        {"upper-case hex", [](auto& r) { r.sha256 = QString(64, u'A'); }},
        {"63 digits", [](auto& r) { r.sha256 = QString(63, u'a'); }},
        {"65 digits", [](auto& r) { r.sha256 = QString(65, u'a'); }},
        {"build 0", [](auto& r) { r.build = 0; }},
        {"build 1,000,000,000", [](auto& r) { r.build = 1'000'000'000; }},
        {"size 0", [](auto& r) { r.sizeBytes = 0; }},
        {"size 20,000,000,000", [](auto& r) { r.sizeBytes = 20'000'000'000; }},
        {"two-part version", [](auto& r) { r.version = "3.9"; }},
        {"one-part minimum", [](auto& r) { r.minimumMacos = "14"; }},
    };
    for (const auto& [name, change] : mutations) {
        // A fresh release for each case keeps one change from carrying over and hiding whether the
        // next rule works.
        AppUpdateRelease release = goodRelease();
        change(release);
        EXPECT_TRUE(refusedAsInvalid([&] { release.validate("tessarine", host); })) << name;
    }
}

TEST(AppUpdateRelease, BoundsAndTheOtherProductsFolderPass) {
    AppUpdateRelease release = goodRelease();
    release.build = 999'999'999;
    // The build is part of the folder name, so the address has to change with it, or the release
    // would be refused for its folder and the upper bound would go untested.
    release.dmgURL = "https://updates.example.test/dl/software/Tessarine/3.9.0-999999999/T.dmg";
    release.sizeBytes = 19'999'999'999;
    EXPECT_NO_THROW(release.validate("tessarine", host));

    // The product id given to validate decides which folder is expected: "yarrow-plus" goes with
    // YarrowRozo and "tessarine" with Tessarine. The unchanged fixture release is therefore
    // refused when checked for "yarrow-plus".
    AppUpdateRelease companion = goodRelease();
    companion.dmgURL = "https://updates.example.test/dl/software/YarrowRozo/3.9.0-31/Y.dmg";
    EXPECT_NO_THROW(companion.validate("yarrow-plus", host));
    EXPECT_TRUE(refusedAsInvalid([&] { goodRelease().validate("yarrow-plus", host); }));
    // Without a configured update host nothing is trusted.
    EXPECT_TRUE(refusedAsInvalid([&] { goodRelease().validate("tessarine", ""); }));
}

TEST(AppUpdateResponse, AcceptedOnlyWhenItAnswersTheRequestAndItsResultMatchesTheRelease) {
    // This request runs 3.8.0 build 25, so the default 3.9.0 release is newer and fits
    // "update_available", while sameBuild fits only "current".
    const AppUpdateRequest request = checkRequest("3.8.0", 25);
    AppUpdateRelease sameBuild = goodRelease();
    sameBuild.version = "3.8.0";
    sameBuild.build = 25;
    // Keeps sameBuild valid in itself, so that its two cases are decided by the result text alone.
    sameBuild.dmgURL = "https://updates.example.test/dl/software/Tessarine/3.8.0-25/T.dmg";

    struct Case {
        const char* name;
        QByteArray body;
        bool accepted;
    };
    QJsonObject otherID = QJsonDocument::fromJson(responseBody(request, "update_available")).object();
    // The id contains hex letters, so upper case gives a different string. The comparison must be
    // exact for this case to be refused.
    otherID["request_id"] = request.requestID.toUpper();
    QJsonObject schema2 = QJsonDocument::fromJson(responseBody(request, "update_available")).object();
    schema2["schema_version"] = 2;
    const Case cases[] = {
        {"newer release offered", responseBody(request, "update_available"), true},
        {"current with the running build", responseBody(request, "current", sameBuild), true},
        {"current but a newer release", responseBody(request, "current"), false},
        {"update but not newer", responseBody(request, "update_available", sameBuild), false},
        {"unknown result", responseBody(request, "later"), false},
        {"request id in other case", QJsonDocument(otherID).toJson(), false},
        {"schema 2", QJsonDocument(schema2).toJson(), false},
    };
    for (const auto& c : cases) {
        // Decoding sits outside the expectations on purpose: each body here must decode, even
        // those with an unknown result or schema 2, because their refusal belongs to validate. A
        // decoding error would end the test.
        AppUpdateResponse response = AppUpdateResponse::fromJson(c.body);
        if (c.accepted) {
            EXPECT_NO_THROW(response.validate(request, host)) << c.name;
        } else {
            EXPECT_TRUE(refusedAsInvalid([&] { response.validate(request, host); })) << c.name;
        }
    }

    // A running version that is not a version text: nothing is newer.
    const AppUpdateRequest odd = checkRequest("dev", 1);
    // Both bodies carry the same 3.9.0 release. With "dev" running, the release doesn't count as
    // newer, so "current" is the consistent result and an offer is refused.
    EXPECT_NO_THROW(AppUpdateResponse::fromJson(responseBody(odd, "current")).validate(odd, host));
    EXPECT_TRUE(refusedAsInvalid(
        [&] { AppUpdateResponse::fromJson(responseBody(odd, "update_available")).validate(odd, host); }));
}

TEST(AppUpdateResponse, DecodingFailsOnMissingOrMistypedFieldsAndIgnoresUnknownKeys) {
    const AppUpdateRequest request = checkRequest();
    QJsonObject good = QJsonDocument::fromJson(responseBody(request, "update_available")).object();
    // The extra key stays in every broken copy below. As this body decodes, each later failure
    // comes from the case's own change.
    good["comment"] = "ignored";
    EXPECT_NO_THROW(AppUpdateResponse::fromJson(QJsonDocument(good).toJson()));

    using Change = std::function<void(QJsonObject&)>;
    // Makes a change to one key of the nested release. An undefined value means that the key is
    // removed, which differs from setting it to null.
    const auto inRelease = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& o) {
            QJsonObject release = o["release"].toObject();
            if (value.isUndefined()) {
                release.remove(key);
            } else {
                release[key] = value;
            }
            // toObject() returned a copy, so the edited release has to be stored back, or the body
            // would stay intact and decode.
            o["release"] = release;
        };
    };
    // Numbers are not converted to fit: the text "31" and the fraction 31.5 are both refused as a
    // build, and so is the text "1" as the schema.
    const std::pair<const char*, Change> breaks[] = {
        {"no release", [](QJsonObject& o) { o.remove("release"); }},
        {"schema as text", [](QJsonObject& o) { o["schema_version"] = "1"; }},
        {"build as text", inRelease("build", "31")},
        {"build fractional", inRelease("build", 31.5)},
        {"size missing", inRelease("size_bytes", QJsonValue(QJsonValue::Undefined))},
        {"address that is no address", inRelease("dmg_url", "https://exa mple.test/x.dmg")},
        {"release null", [](QJsonObject& o) { o["release"] = QJsonValue(); }},
    };
    for (const auto& [name, change] : breaks) {
        QJsonObject broken = good;
        change(broken);
        EXPECT_THROW(AppUpdateResponse::fromJson(QJsonDocument(broken).toJson()), AppUpdateDecodingError)
            << name;
    }
    // The first text is valid JSON with an array at the top, the second is not JSON at all.
    // Callers get the same error type for both.
    EXPECT_THROW(AppUpdateResponse::fromJson("[1]"), AppUpdateDecodingError);
    EXPECT_THROW(AppUpdateResponse::fromJson("{"), AppUpdateDecodingError);
}
