/*
 * These tests check the JSON form of the messages exchanged with the companion: disk transfers,
 * capabilities, and library requests, answers and records. They mostly decode literal texts or
 * encode a value and read it back, and need no socket or event loop. Together they fix which keys
 * are required, which are left out when unset, and which values are refused with DecodingError.
 */
#include "Companion/CompanionCapabilities.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryRequest.h"
#include "Companion/CompanionLibraryResponse.h"
#include "Companion/CompanionRecordsJSON.h"

#include <gtest/gtest.h>

#include <set>

using namespace CompanionDiskTransfer;
using CompanionJSON::json;
using CompanionTransport::DecodingError;

namespace {

// In upper case because it is compared with the text that toString() produces.
const char* uuidText = "0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";

// False means DecodingError and nothing else; another exception type escapes and fails the test.
bool decodes(auto decode, const std::string& text) {
    try {
        decode(QByteArray::fromStdString(text));
        return true;
    } catch (const DecodingError&) {
        return false;
    }
}

} // namespace

TEST(CompanionMessagesTest, SlotsLeaveAbsentKeysOutAndReceiptsKnowOnlyTheirStatuses) {
    // A null name and an absent mediaID both become an empty optional, and neither is written
    // back. The unknown key "x" is dropped too, so the output has two keys.
    Slot slot =
        CompanionJSON::fromJSON<Slot>(json::parse(R"({"number":2,"name":null,"editing":false,"x":1})"));
    EXPECT_FALSE(slot.name);
    EXPECT_FALSE(slot.mediaID);
    EXPECT_EQ(CompanionJSON::toJSON(slot), json::parse(R"({"number":2,"editing":false})"));

    std::string id = uuidText;
    for (const char* status : {"waitingForPermission", "received", "denied"}) {
        Receipt receipt = Receipt::decode(QByteArray::fromStdString(R"({"id":")" + id + R"(","status":")" +
                                                                    status + R"(","message":"m"})"));
        EXPECT_STREQ(rawValue(receipt.status), status);
    }
    // Status names are matched with case: "received" is known, "Received" is not.
    EXPECT_FALSE(decodes(Receipt::decode, R"({"id":")" + id + R"(","status":"Received","message":"m"})"));
    EXPECT_EQ(decodeTransferID(encodeTransferID(*CompanionJSON::parseUuid(id))).toString(), id);
    // An encoded transfer ID is a bare JSON string, the UUID in quotes with no object around it.
    EXPECT_EQ(encodeTransferID(*CompanionJSON::parseUuid(id)), QByteArray("\"") + uuidText + "\"");

    Request request{common::Uuid::random(), 1,           "Game.dsk", QByteArray(161'280, '\x5A'),
                    std::nullopt,           std::nullopt};
    json encoded = json::parse(request.encode().toStdString());
    // Base64 turns three bytes into four characters: 161,280 / 3 = 53,760 groups, times 4 gives
    // 215,040, with no padding needed.
    EXPECT_EQ(encoded["bytes"].get<std::string>().size(), 215'040u);
    EXPECT_FALSE(encoded.contains("expectedMediaID"));
    EXPECT_EQ(Request::decode(request.encode()), request);
}

TEST(CompanionMessagesTest, RequiredKeysOfCapabilitiesAndLibraryAnswersAreEnforced) {
    auto capabilities = [](const std::string& text) { return decodes(CompanionCapabilities::decode, text); };
    EXPECT_TRUE(
        capabilities(R"({"protocolVersion":1,"productVersion":"1.0","diskEditor":true,"diskLibrary":true})"));
    // Leaving out diskEditor is an error and is not read as false.
    EXPECT_FALSE(capabilities(R"({"protocolVersion":1,"productVersion":"1.0","diskLibrary":true})"));
    // The revision version is optional, so a companion that does not send it can still be decoded
    // and shows an empty value.
    EXPECT_FALSE(CompanionCapabilities::decode(
                     R"({"protocolVersion":1,"productVersion":"1.0","diskEditor":true,"diskLibrary":true})")
                     .libraryRevisionVersion);

    CompanionLibraryResponse bare = CompanionLibraryResponse::decode(R"({"isInstalling":false})");
    EXPECT_EQ(bare, CompanionLibraryResponse{});
    auto response = [](const std::string& text) { return decodes(CompanionLibraryResponse::decode, text); };
    // Covers missing and null required keys, unknown names for a failure or a stage, and a
    // revision with only a token. "AAE=" is two bytes, and the same text without its padding is
    // refused. Repeated favorites are tolerated, but a catalog without metadata is not. The deeply
    // nested text must be refused without exhausting the stack.
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"{}", false},
        {R"({"isInstalling":null})", false},
        {R"({"isInstalling":false,"catalogFailure":"activationBusy"})", true},
        {R"({"isInstalling":false,"catalogFailure":"other"})", false},
        {R"({"isInstalling":false,"catalogRevision":{"token":")" + std::string(uuidText) + R"("}})", false},
        {R"({"isInstalling":false,"progress":{"stage":"unpacking","receivedBytes":1,"totalBytes":2}})",
         false},
        {R"({"isInstalling":false,"exportedDiskURL":"file:///tmp/a%20b.dsk"})", true},
        {R"({"isInstalling":false,"exportedDiskURL":"not a url"})", false},
        {R"({"isInstalling":false,"assetData":"AAE="})", true},
        {R"({"isInstalling":false,"assetData":"AAE"})", false},
        {R"({"isInstalling":false,"snapshot":{"catalog":{"titles":[],"metadata":{}},"favorites":["a","a"],)"
         R"("preferredReleaseIDs":{},"installations":[]}})",
         true},
        {R"({"isInstalling":false,"snapshot":{"catalog":{"titles":[]},"favorites":[],)"
         R"("preferredReleaseIDs":{},"installations":[]}})",
         false},
        {std::string(10000, '[') + std::string(10000, ']'), false},
    };
    for (const Case& c : cases) {
        // The text is shortened because the nested case is 20,000 characters long.
        EXPECT_EQ(response(c.text), c.valid) << c.text.substr(0, 100);
    }
    auto busy =
        CompanionLibraryResponse::decode(R"({"isInstalling":false,"catalogFailure":"activationBusy"})");
    EXPECT_EQ(CompanionCatalogFailure(*busy.catalogFailure).userMessage(),
              "Yarrow Rozo is applying a library update. Try again in a moment.");
}

TEST(CompanionMessagesTest, LibraryRecordsDatesUrlsRevisionsAndProgress) {
    std::string receiptText = R"({"releaseID":"r","packageSHA256":"00","installedAt":0,)"
                              R"("workingDirectory":"file:///home/u/My%20Games/","relativeFiles":["a.dsk"]})";
    auto receipt = CompanionJSON::fromJSON<SoftwareLibraryInstallationReceipt>(json::parse(receiptText));
    // Dates count from the start of 2001 in UTC, the reference date of Apple's Foundation, and not
    // from 1970, so 0 is a valid date here.
    EXPECT_EQ(companionDateTime(receipt.installedAt).toString(Qt::ISODate), "2001-01-01T00:00:00Z");
    // The local path has a real space where the URL has %20. Writing the record back must give the
    // escaped form again, as the next comparison requires.
    EXPECT_EQ(receipt.workingDirectory.toLocalFile(), "/home/u/My Games/");
    EXPECT_EQ(CompanionJSON::toJSON(receipt), json::parse(receiptText));

    common::Uuid token = common::Uuid::random();
    // The token alone does not identify a revision: the same token with another number is a
    // different one.
    EXPECT_NE((CompanionCatalogRevision{token, 1}), (CompanionCatalogRevision{token, 2}));
    auto snapshot = CompanionLibraryResponse::decode(
        R"({"isInstalling":false,"snapshot":{"catalog":{"titles":[],"metadata":{}},"favorites":["a","a"],)"
        R"("preferredReleaseIDs":{"t":"r"},"installations":[]}})");
    // Favorites form a set, so "a" listed twice counts once.
    EXPECT_EQ(snapshot.snapshot->favorites.size(), 1u);

    // 50 of 200 gives 0.25. A total of 0 gives no fraction, which also avoids the division. 300 of
    // 200 would be 1.5 and is capped at 1, and -5 is raised to 0.
    struct Case {
        std::int64_t received, total;
        std::optional<double> fraction;
    } cases[] = {{50, 200, 0.25}, {50, 0, std::nullopt}, {300, 200, 1.0}, {-5, 200, 0.0}};
    for (const Case& c : cases) {
        SoftwareLibraryInstallProgress progress{SoftwareLibraryInstallProgress::Stage::downloading,
                                                c.received, c.total};
        EXPECT_EQ(progress.fraction(), c.fraction) << c.received << "/" << c.total;
    }
}

TEST(CompanionMessagesTest, LibraryRequestsCarryOnlyWhatIsSet) {
    CompanionLibraryRequest request(CompanionLibraryRequest::Operation::exportDisk);
    json encoded = json::parse(request.encode().toStdString());
    // Just the operation and the request ID; unset optional fields must not appear as null.
    EXPECT_EQ(encoded.size(), 2u);
    EXPECT_EQ(encoded["operation"], "exportDisk");
    EXPECT_EQ(CompanionLibraryRequest::decode(request.encode()), request);
    // The request ID is valid here, so the unknown operation alone causes the refusal.
    std::string unknown = R"({"operation":"burnDisk","requestID":")" + std::string(uuidText) + R"("})";
    EXPECT_FALSE(decodes(CompanionLibraryRequest::decode, unknown));

    // Unlike the constructor used above, forOperation() also fills in the two version fields.
    auto sent = CompanionLibraryRequest::forOperation(CompanionLibraryRequest::Operation::install);
    EXPECT_EQ(sent.ownedTitlesVersion, 1);
    EXPECT_EQ(sent.libraryRevisionVersion, 1);
    common::Uuid token = common::Uuid::random();
    EXPECT_EQ(sent.expecting(token).expectedRevisionToken, token);
    // Passing no token clears one set earlier instead of leaving it in place.
    EXPECT_FALSE(sent.expecting(token).expecting(std::nullopt).expectedRevisionToken);
}
