/*
 * Checks that companion records keep their content when they cross a real connection to the
 * double. In the first two tests the double is the service and answers from scripted JSON; in the
 * last it is the client and calls a Server created in the test. Coroutine calls go through await,
 * which turns them into a plain value plus a failure text, and the double's event log shows what
 * was actually sent.
 */
#include "CompanionLinkFixture.h"

#include "Companion/CompanionCapabilities.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionLibraryRevisionAccess.h"
#include "Companion/CompanionRecordsJSON.h"
#include "Companion/CompanionServer.h"

#include <gtest/gtest.h>

using namespace CompanionTransport;
using namespace companion_test;
using Operation = CompanionLibraryRequest::Operation;

namespace {

// Text that is not a JSON object gives an empty object. Comparing objects and not text makes key
// order irrelevant.
QJsonObject objectOf(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}
// Converts between the two JSON libraries by writing the value out as text and parsing it again,
// so both sides can be compared as QJsonObject.
QJsonObject objectOf(const CompanionJSON::json& value) {
    return objectOf(QByteArray::fromStdString(value.dump()));
}

// Runs a task to its end on the calling thread. If it throws, the message goes into failure and a
// default T is returned. A success leaves failure untouched, so a caller reusing the string after
// an error must clear it first.
template <typename T> T await(QCoro::Task<T> task, std::string& failure) {
    std::optional<T> result;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            T value = co_await task;
            result = value;
        } catch (const std::exception& error) {
            failure = error.what();
        }
    };
    // Blocks until the coroutine finishes, which keeps the locals it captured by reference alive
    // for as long as it uses them.
    QCoro::waitFor(run());
    return result.value_or(T{});
}

} // namespace

TEST(CompanionDoubleRoundTripTest, CapabilitiesAndLibraryAnswersOfTheDoubleDecodeAndEncodeBack) {
    application();
    // Filled with distinct, non-default values so that a field lost or altered in encoding,
    // transport or decoding breaks the equality check at the end.
    CompanionLibraryResponse full;
    full.snapshot = CompanionLibrarySnapshot{};
    full.snapshot->catalog = CompanionJSON::Value::parse(R"({"titles":[{"id":"t"}],"metadata":{"m":"v"}})");
    full.snapshot->favorites = {"t"};
    full.snapshot->preferredReleaseIDs = {{"t", "r"}};
    full.snapshot->installations = {{"r", "ab", 12.5, QUrl("file:///home/u/Games/")}};
    full.progress = SoftwareLibraryInstallProgress{SoftwareLibraryInstallProgress::Stage::verifying, 5, 10};
    full.receipt = SoftwareLibraryInstallationReceipt{"r", "ab", 1.0, QUrl("file:///g/"), {"a.dsk"}};
    full.disks = std::vector<CompanionLibraryDisk>{{"a.dsk", "disk"}};
    // The escaped space shows whether percent-encoding survives the trip.
    full.exportedDiskURL = QUrl("file:///tmp/x%20y.dsk");
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string at once. The byte 0xFF is not valid UTF-8, so this data cannot travel as plain JSON
    // text.
    full.assetData = QByteArray("\x00\x01\xFF", 3);
    full.assetFileURL = QUrl("file:///tmp/manual.pdf");
    full.isInstalling = true;
    full.errorMessage = "no";
    full.catalogRevision = CompanionCatalogRevision{common::Uuid::random(), 42};
    full.catalogFailure = CompanionCatalogFailure::Kind::matchingVersionRequired;
    QJsonObject capabilities{{"protocolVersion", 1},
                             {"productVersion", "2.1"},
                             {"diskEditor", false},
                             {"diskLibrary", true},
                             {"libraryRevisionVersion", 1}};

    LinkFixture link(doubleExecutable());
    // The scripted answer comes from the record's own encoder, so the test needs decode to be the
    // exact inverse of encode.
    link.startDouble(
        {{"capabilities", capabilities}, {"library", QJsonObject{{"diskMembers", objectOf(full.encode())}}}},
        "service");
    ASSERT_TRUE(link.waitForEvent("listening"));
    Client client(link.configuration());
    CompanionCapabilities decoded = CompanionCapabilities::decode(client.request("capabilities", {}));
    EXPECT_EQ(decoded.productVersion, "2.1");
    EXPECT_EQ(decoded.libraryRevisionVersion, 1);
    // Encoding the decoded record must give back the same keys and values, with nothing added or
    // dropped.
    EXPECT_EQ(objectOf(decoded.encode()), capabilities);

    CompanionLibraryTransportAccess access(client);
    auto request = CompanionLibraryRequest::forOperation(Operation::diskMembers);
    request.releaseID = "r";
    std::string failure;
    CompanionLibraryResponse answer = await(access.libraryRequest(request), failure);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(answer, full);
    auto received = link.events("received");
    // The first event is the capabilities call and the second is the library call. The assertion
    // also protects the index used below.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].value("payload").toObject(), objectOf(request.encode()));
}

// The guard sees a snapshot at revision 1, then a status at revision 2, and must refuse the
// install that follows without sending it.
TEST(CompanionDoubleRoundTripTest, GuardRefusesAnInstallAfterTheCatalogMovedWithoutCallingTheDouble) {
    application();
    common::Uuid r1 = common::Uuid::random(), r2 = common::Uuid::random();
    auto revision = [](const common::Uuid& token, int number) {
        return QJsonObject{{"token", QString::fromStdString(token.toString())}, {"softwareRevision", number}};
    };
    QJsonObject snapshot{{"catalog", QJsonObject{{"titles", QJsonArray{}}, {"metadata", QJsonObject{}}}},
                         {"favorites", QJsonArray{}},
                         {"preferredReleaseIDs", QJsonObject{}},
                         {"installations", QJsonArray{}}};
    LinkFixture link(doubleExecutable());
    // The two operations answer with different tokens and numbers, so a status call after a
    // snapshot looks to the guard as if the catalog had changed in between.
    link.startDouble(
        {{"library", QJsonObject{{"snapshot", QJsonObject{{"isInstalling", false},
                                                          {"snapshot", snapshot},
                                                          {"catalogRevision", revision(r1, 1)}}},
                                 {"status", QJsonObject{{"isInstalling", false},
                                                        {"catalogRevision", revision(r2, 2)}}}}}},
        "service");
    ASSERT_TRUE(link.waitForEvent("listening"));
    auto transport = std::make_shared<CompanionLibraryTransportAccess>(Client(link.configuration()));
    CompanionLibraryRevisionAccess guard(transport);
    std::string failure;
    CompanionLibraryResponse shown =
        await(guard.libraryRequest(CompanionLibraryRequest::forOperation(Operation::snapshot)), failure);
    ASSERT_EQ(failure, "");
    // Tells the guard which answer is on display. The later install is refused because the catalog
    // has moved on from this one.
    guard.display(shown);
    // The answer itself is ignored; the call is made so that the guard learns of the second
    // revision.
    await(guard.libraryRequest(CompanionLibraryRequest::forOperation(Operation::status)), failure);
    ASSERT_EQ(failure, "");
    // Counted after the status call, so an install that reached the double would raise the number.
    std::size_t calls = link.events("received").size();
    await(guard.libraryRequest(CompanionLibraryRequest::forOperation(Operation::install)), failure);
    EXPECT_EQ(failure, "The Software Library changed. Select the title again from the refreshed catalog.");
    EXPECT_EQ(link.events("received").size(), calls);
    // await does not reset the text after a success, so the refusal message would otherwise still
    // be there for the next check.
    failure.clear();
    await(guard.libraryRequest(CompanionLibraryRequest::forOperation(Operation::snapshot)), failure);
    EXPECT_EQ(failure, "");
    // A snapshot is still let through after the refusal and adds exactly one call, so the catalog
    // can be refreshed.
    EXPECT_EQ(link.events("received").size(), calls + 1);
}

TEST(CompanionDoubleRoundTripTest, DiskTransferRecordsTravelFromTheDoubleToOurServerAndBack) {
    using namespace CompanionDiskTransfer;
    common::Uuid session = common::Uuid::random(), media = common::Uuid::random(),
                 transfer = common::Uuid::random();
    // One drive has a disk name and media ID and the other has neither, so the optional fields are
    // tested both present and absent.
    Destination destination{
        session, "ttyUSB0", true, {{0, "Games.dsk", false, media}, {1, std::nullopt, true, std::nullopt}}};
    // Declared before the server because its handler appends here by reference, and locals are
    // destroyed in reverse order.
    std::vector<std::string> seen;
    LinkFixture link(doubleExecutable());
    // The server is created before the double starts, since the double connects to it as a client.
    // Both must use the same socket name.
    Server server(link.configuration("tessarine.sock"),
                  [&](const std::string& method, const QByteArray& payload,
                      const common::CancellationSource&) -> QByteArray {
                      seen.push_back(method);
                      if (method == "destinations")
                          return encodeDestinations({destination});
                      if (method == "sendDisk") {
                          // The receipt's message is built from the decoded request, so "New.dsk
                          // 300" in the reply proves that the name arrived and the base64 text
                          // became 300 bytes again.
                          Request request = Request::decode(payload);
                          return Receipt{transfer, Receipt::Status::waitingForPermission,
                                         request.name + " " + std::to_string(request.bytes.size())}
                              .encode();
                      }
                      // Status and cancel calls both end up here. Their payload is only a transfer
                      // ID, which is returned in the receipt with the method name as its message.
                      common::Uuid asked = decodeTransferID(payload);
                      return Receipt{asked, Receipt::Status::denied, method}.encode();
                  });
    QString transferText = QString::fromStdString(transfer.toString());
    // Written as plain JSON and not through Request's encoder, so decode is tested against the
    // field names themselves. The drive, disk name and media ID match the first drive of the
    // destination above.
    QJsonObject send{{"destination", QString::fromStdString(session.toString())},
                     {"drive", 0},
                     {"name", "New.dsk"},
                     {"bytes", QString::fromLatin1(QByteArray(300, 'z').toBase64())},
                     {"expectedDiskName", "Games.dsk"},
                     {"expectedMediaID", QString::fromStdString(media.toString())}};
    link.startDouble(
        {{"calls", QJsonArray{QJsonObject{{"method", "destinations"}},
                              QJsonObject{{"method", "sendDisk"}, {"payload", send}},
                              QJsonObject{{"method", "transferStatus"}, {"payload", transferText}},
                              QJsonObject{{"method", "cancelTransfer"}, {"payload", transferText}}}}},
        "client", "tessarine.sock");
    // The double must finish with exit code 0 before its responses and the list of seen methods
    // are read.
    ASSERT_EQ(link.waitDouble(), 0);
    auto responses = link.events("response");
    ASSERT_EQ(responses.size(), 4u);
    EXPECT_EQ(responses[0].value("payload").toArray().at(0).toObject(),
              objectOf(CompanionJSON::toJSON(destination)));
    EXPECT_EQ(responses[1].value("payload").toObject().value("message").toString(), "New.dsk 300");
    EXPECT_EQ(responses[2].value("payload").toObject().value("id").toString(), transferText);
    EXPECT_EQ(responses[3].value("payload").toObject().value("status").toString(), "denied");
    // The handler must have been called once per scripted call, in the script's order.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"destinations", "sendDisk", "transferStatus", "cancelTransfer"}));
}
