/*
 * Follows disk transfers from request to final receipt, first by calling the companion's handle()
 * in-process, then over a real socket with a separate process as client. An accepted sendDisk
 * replies at once with a waiting receipt. The rest happens while the event loop turns: a
 * permission sheet opens on the session's window, and its answer leads to a received or denied
 * receipt. Tests therefore spin until the sheet or the final receipt exists before checking it.
 * The server tests set the receiver configuration before startReceiving(), which puts the socket
 * in the fixture's folder.
 */
#include "IntegrationTestSupport.h"
#include "platform/UserMessage.h"

#include "../CompanionLinkFixture.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionFailure.h"

#include <QJsonArray>
#include <QProcess>
#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace integration_test;
using CompanionDiskTransfer::Receipt;

namespace {

// A connected serial session with a window, and the companion object answering calls in-process.
struct Service {
    // The harness has to stay the first member. The document and companion references below are
    // taken from it during construction, and members are initialised in the order of their
    // declaration.
    Harness harness;
    Document& document = harness.addDocument();
    QObject window;
    TessarineCompanion& companion = harness.companion();

    Service() {
        // The connected flag and a port name are both needed for the session to be offered as a
        // destination. There is no registerSession() call, because attaching the window is enough
        // to enter the session.
        document.state.connected = true;
        document.state.portName = QStringLiteral("usbserial-A10K");
        companion.attachWindow(&window, document.session);
    }

    // The reply of one call, or the text of its error as "error: ...".
    std::string call(const std::string& method, const QByteArray& payload = {}) {
        // Turning the exception into text lets a test compare a reply and a refusal in the same
        // way, with the "error: " prefix telling them apart.
        try {
            return companion.handle(method, payload).toStdString();
        } catch (const std::exception& failure) {
            return "error: " + userMessage(failure).toStdString();
        }
    }
    // For requests expected to be refused: the refusal comes back as text.
    std::string send(const CompanionDiskTransfer::Request& request) {
        return call("sendDisk", request.encode());
    }
    // Calls handle() directly, so an unexpected refusal surfaces as its own exception and is not
    // handed to the receipt decoder as error text.
    Receipt sendAccepted(const CompanionDiskTransfer::Request& request) {
        return Receipt::decode(companion.handle("sendDisk", request.encode()));
    }
    Receipt status(const common::Uuid& id) {
        return Receipt::decode(
            companion.handle("transferStatus", CompanionDiskTransfer::encodeTransferID(id)));
    }
    // The defaults describe a request that can be taken: drive 1 is empty in a new Service, and
    // 256 bytes is an accepted size. The fixed disk name reappears in the text of the permission
    // sheet.
    CompanionDiskTransfer::Request request(std::int64_t drive = 1, std::size_t size = 256) const {
        return transferRequest(document, drive, "Adventure.dsk", size);
    }
    // Spins until the transfer has its final receipt.
    Receipt finalReceipt(const common::Uuid& id) {
        // The receipt is dereferenced without a test, so the id must belong to a transfer whose
        // receipt is still kept. Call this soon after sending, as old receipts are dropped once
        // more than 32 have gathered.
        spinUntil([&] { return !companion.isTransferRunning(id); });
        return *companion.receipt(id);
    }
    ScriptedUserInterface& ui() { return harness.userInterface; }
};

TEST(DiskTransferService, DestinationsListOnlyConnectedSerialSessionsWithFourSlots) {
    Service service;
    Document& network = service.harness.addDocument();
    network.state.connected = true;
    // This session is connected and registered but uses the network transport, so its absence from
    // the list can be put down to the transport.
    network.state.transport = CompanionSession::Transport::network;
    service.companion.registerSession(network.session);
    std::string work = service.harness.folder.write("Work.dsk", std::vector<std::uint8_t>(256, 1));
    service.document.serial.insertVirtualDisk(2, work);
    // The lease is what makes slot 2 report editing. Slot 0, without disk or lease, is the
    // contrast below.
    service.document.serial.firstDrive(2)->beginEditorLease();

    auto destinations =
        CompanionDiskTransfer::decodeDestinations(service.companion.handle("destinations", {}));

    ASSERT_EQ(destinations.size(), 1u);
    const auto& destination = destinations[0];
    EXPECT_EQ(destination.id, service.document.state.identity);
    EXPECT_EQ(destination.name, "usbserial-A10K");
    EXPECT_FALSE(destination.permissionGranted);
    ASSERT_EQ(destination.driveSlots.size(), 4u);
    for (std::int64_t number = 0; number < 4; ++number) {
        EXPECT_EQ(destination.driveSlots[number].number, number);
    }
    // An empty drive still has its slot, with the number filled in, no name, no media identity and
    // editing false. A client can thus tell an empty drive from one that does not exist.
    EXPECT_EQ(destination.driveSlots[0], (CompanionDiskTransfer::Slot{0, std::nullopt, false, std::nullopt}));
    EXPECT_EQ(destination.driveSlots[2].name, "Work.dsk");
    EXPECT_TRUE(destination.driveSlots[2].editing);
    EXPECT_EQ(destination.driveSlots[2].mediaID, service.document.serial.firstDrive(2)->mediaIdentity());

    // The state changes without a connectionChanged() call, so the list has to be built from the
    // current state on each request. With no session left the reply is an empty array, not an
    // error.
    service.document.state.connected = false;
    EXPECT_EQ(service.call("destinations"), "[]");
}

TEST(DiskTransferService, RequestsThatCannotBeTakenAreRefused) {
    Service service;
    const std::string unavailable = "error: The target session is unavailable, busy, or disconnected.";
    struct Case {
        const char* name;
        std::int64_t drive;
        std::size_t size;
        bool otherDestination;
    };
    // Drives run from 0 to 3, so 4 and -1 lie just outside. 100 is not a multiple of 256. 16777472
    // is 65537 times 256, one 256-byte block above 16 MiB, so that row is refused for its length
    // and not for an uneven size.
    for (const Case& c : {Case{"empty", 0, 0, false}, Case{"100 bytes", 0, 100, false},
                          Case{"too large", 0, 16777472, false}, Case{"drive 4", 4, 256, false},
                          Case{"drive -1", -1, 256, false}, Case{"unknown destination", 0, 256, true}}) {
        auto request = service.request(c.drive, c.size);
        if (c.otherDestination) {
            request.destination = common::Uuid::random();
        }
        EXPECT_EQ(service.send(request), unavailable) << c.name;
    }
    // A refusal must not leave a transfer pending. Later requests would then be turned away as
    // busy with this same text, whatever they contain.
    EXPECT_FALSE(service.companion.hasPendingTransfers());

    std::string work = service.harness.folder.write("Work.dsk", std::vector<std::uint8_t>(256, 1));
    service.document.serial.insertVirtualDisk(1, work);
    const std::string changed = "error: The target disk changed. Refresh the destination before sending.";
    EXPECT_EQ(service.send(service.request(1)), changed) << "an occupied drive needs the expected disk";
    // The expected name and media identity are each wrong once while the other is right. Both have
    // to match, so a different disk of the same name is not replaced by mistake.
    auto matching = service.request(1);
    matching.expectedDiskName = "Work.dsk";
    matching.expectedMediaID = common::Uuid::random();
    EXPECT_EQ(service.send(matching), changed) << "another media identity";
    matching.expectedMediaID = service.document.serial.firstDrive(1)->mediaIdentity();
    matching.expectedDiskName = "Other.dsk";
    EXPECT_EQ(service.send(matching), changed) << "another disk name";

    // Just the start of the reply is compared, which leaves the decoder free to word its own
    // error.
    EXPECT_EQ(service.call("sendDisk", "{}").rfind("error: ", 0), 0u) << "a payload that does not decode";
    // Method names are matched with their case, so "SendDisk" is as unknown as "status".
    EXPECT_EQ(service.call("SendDisk"), "error: Unsupported Tessarine companion operation.");
    EXPECT_EQ(service.call("status"), "error: Unsupported Tessarine companion operation.");
    EXPECT_EQ(service.call("transferStatus", CompanionDiskTransfer::encodeTransferID(common::Uuid::random())),
              "error: This transfer is no longer available.");
    EXPECT_EQ(service.call("cancelTransfer", CompanionDiskTransfer::encodeTransferID(common::Uuid::random())),
              "error: This transfer is no longer available.");
    // Well-formed JSON that is not an encoded transfer id gives an error too, separate from the
    // well-formed but unknown ids above.
    EXPECT_EQ(service.call("transferStatus", "42").rfind("error: ", 0), 0u);
}

TEST(DiskTransferService, AllowingAConnectionInsertsTheCopyAndAsksNoMoreOnIt) {
    Service service;

    // The reply comes back before any sheet is shown. The client learns the outcome later by
    // asking for the status with the id in this receipt.
    Receipt waiting = service.sendAccepted(service.request(1));

    EXPECT_EQ(waiting.status, Receipt::Status::waitingForPermission);
    EXPECT_EQ(waiting.message, "Waiting for Tessarine to accept this connection's disk transfers.");
    EXPECT_EQ(service.send(service.request(2)),
              "error: The target session is unavailable, busy, or disconnected.")
        << "one transfer at a time";
    // Nor does a transfer to another connected session start meanwhile: no second sheet, no copy.
    Document& other = service.harness.addDocument();
    other.state.connected = true;
    other.state.portName = QStringLiteral("usbserial-B20K");
    service.companion.registerSession(other.session);
    EXPECT_EQ(service.send(transferRequest(other, 0, "Other.dsk", 256)),
              "error: The target session is unavailable, busy, or disconnected.")
        << "one transfer at a time, over every session";
    // This must be an assertion that stops the test, because the next line takes the first sheet
    // by index.
    ASSERT_TRUE(spinUntil([&] { return service.ui().openSheets() == 1; }));
    const auto& sheet = service.ui().sheets[0];
    EXPECT_EQ(sheet.window, &service.window);
    EXPECT_EQ(sheet.alert.title, "Allow disk copies from Yarrow Rozo?");
    EXPECT_EQ(
        sheet.alert.message,
        QString(
            "Yarrow Rozo wants to send Adventure.dsk to TS1 on usbserial-A10K. Allow further transfers to "
            "this serial connection until it disconnects or its window closes. Replaced disks are "
            "retained as recovery copies."));
    // The order of the buttons gives the indexes meaning: 0 allows and 1 declines. The scripted
    // answers in the other tests rely on it, so swapping the buttons would turn their meaning
    // round.
    EXPECT_EQ(sheet.alert.buttons, (QStringList{"Allow for This Connection", "Decline"}));
    EXPECT_EQ(service.ui().activations, 1);
    EXPECT_EQ(service.ui().activated, &service.window) << "the session's own window comes to the front";

    // The first argument picks the sheet, the second the button.
    service.ui().answer(0, 0);
    Receipt received = service.finalReceipt(waiting.id);

    const std::string message =
        "Copy inserted in TS1. The previous disk, if any, was retained. Return the CoCo to "
        "BASIC or reset before using changed media.";
    EXPECT_EQ(received.status, Receipt::Status::received);
    EXPECT_EQ(received.message, message);
    // A finished transfer can still be asked about, and the status call returns the same receipt
    // that the companion holds.
    EXPECT_EQ(service.status(waiting.id), received);
    EXPECT_EQ(service.companion.statusMessage(), QString::fromStdString(message));
    ASSERT_TRUE(service.document.serial.firstDrive(1));
    // The received copy lives in a folder of its own, which stays after insertion. A declined
    // transfer leaves none.
    EXPECT_EQ(service.harness.transferFolders().size(), 1u);
    EXPECT_TRUE(service.companion.grants().contains(service.document.state.identity));
    auto destinations =
        CompanionDiskTransfer::decodeDestinations(service.companion.handle("destinations", {}));
    // Two sessions are connected by now, so the entry is found by identity and not by its position
    // in the list.
    const auto granted = std::find_if(destinations.begin(), destinations.end(), [&](const auto& destination) {
        return destination.id == service.document.state.identity;
    });
    ASSERT_NE(granted, destinations.end());
    EXPECT_TRUE(granted->permissionGranted);

    auto second = service.request(3);
    Receipt again = service.sendAccepted(second);
    EXPECT_EQ(service.finalReceipt(again.id).status, Receipt::Status::received);
    // The list keeps answered sheets, so its size counts those ever opened, whereas openSheets()
    // counts the ones still waiting.
    EXPECT_EQ(service.ui().sheets.size(), 1u) << "no second sheet on an allowed connection";
    EXPECT_FALSE(other.serial.firstDrive(0)) << "the refused transfer inserted nothing";
    // With nothing pending the other session takes one, and asks its own permission.
    EXPECT_EQ(service.sendAccepted(transferRequest(other, 0, "Other.dsk", 256)).status,
              Receipt::Status::waitingForPermission);

    // A reopened port is a new connection: the grant is gone.
    service.document.state.identity = common::Uuid::random();
    // Grants are held by connection identity. The call comes after the identity has changed, since
    // it has to find that the old grant no longer belongs to a present connection.
    service.companion.connectionChanged();
    EXPECT_TRUE(service.companion.grants().empty());
}

TEST(DiskTransferService, DecliningLeavesNoGrantAndNoFolder) {
    Service service;
    Receipt waiting = service.sendAccepted(service.request(0));
    ASSERT_TRUE(spinUntil([&] { return service.ui().openSheets() == 1; }));

    service.ui().answer(0, 1);
    Receipt denied = service.finalReceipt(waiting.id);

    EXPECT_EQ(denied.status, Receipt::Status::denied);
    EXPECT_EQ(denied.message, "Tessarine declined this disk transfer.");
    EXPECT_TRUE(service.companion.grants().empty());
    EXPECT_TRUE(service.harness.transferFolders().empty());
    EXPECT_FALSE(service.document.serial.firstDrive(0));
    // A decline is told through the receipt alone. The status message belongs to a copy that was
    // inserted.
    EXPECT_FALSE(service.companion.statusMessage());
}

TEST(DiskTransferService, CancellingWhileTheSheetIsOpenEndsItAsADecline) {
    Service service;
    Receipt waiting = service.sendAccepted(service.request(0));
    ASSERT_TRUE(spinUntil([&] { return service.ui().openSheets() == 1; }));

    // Cancelling gives two texts in turn. The call itself returns "Disk transfer canceled.", and
    // once the closed sheet has been handled the final receipt reads as a decline. The status is
    // denied in both, so a client should go by the status and not by the text.
    Receipt canceled = Receipt::decode(
        service.companion.handle("cancelTransfer", CompanionDiskTransfer::encodeTransferID(waiting.id)));

    EXPECT_EQ(canceled.status, Receipt::Status::denied);
    EXPECT_EQ(canceled.message, "Disk transfer canceled.");
    // No answer was given and the event loop has not turned since, so the cancel call itself must
    // close the sheet.
    EXPECT_EQ(service.ui().openSheets(), 0u);
    Receipt last = service.finalReceipt(waiting.id);
    EXPECT_EQ(last.status, Receipt::Status::denied);
    EXPECT_EQ(last.message, "Tessarine declined this disk transfer.");
    EXPECT_TRUE(service.harness.transferFolders().empty());
    EXPECT_TRUE(service.companion.grants().empty());
}

TEST(DiskTransferService, TransfersEndDeniedWhenTheSessionOrDriveNoLongerFits) {
    {
        // No window attached: no sheet, denied at once.
        Harness harness;
        // A bare harness is used because Service attaches a window in its constructor, and this
        // case needs a registered session without one.
        Document& document = harness.addDocument();
        document.state.connected = true;
        TessarineCompanion& companion = harness.companion();
        companion.registerSession(document.session);
        CompanionDiskTransfer::Request request = transferRequest(document, 0, "A.dsk");
        Receipt waiting = Receipt::decode(companion.handle("sendDisk", request.encode()));
        spinUntil([&] { return !companion.isTransferRunning(waiting.id); });
        EXPECT_EQ(companion.receipt(waiting.id)->message, "Open the receiving Tessarine session window.");
        EXPECT_TRUE(harness.userInterface.sheets.empty());
    }
    {
        // A disk put into the expected empty drive while the sheet is open: denied, yet the connection is
        // allowed from then on.
        Service service;
        Receipt waiting = service.sendAccepted(service.request(2));
        ASSERT_TRUE(spinUntil([&] { return service.ui().openSheets() == 1; }));
        std::string other = service.harness.folder.write("Other.dsk", std::vector<std::uint8_t>(256, 7));
        // The drive was empty when the request was accepted, so the first check passed. The disk
        // arrives before the answer, which means the drive has to be checked again after
        // permission is given.
        service.document.serial.insertVirtualDisk(2, other);
        service.ui().answer(0, 0);
        Receipt denied = service.finalReceipt(waiting.id);
        EXPECT_EQ(denied.message,
                  "The selected drive changed while permission was pending. Send again after refreshing.");
        EXPECT_TRUE(service.companion.grants().contains(service.document.state.identity));
        // The disk that was put in meanwhile is still in the drive and has not been replaced by
        // the copy.
        EXPECT_EQ(service.document.serial.firstDrive(2)->imagePath(), other);
    }
    {
        // The port closes while the sheet is open: the sheet ends and the transfer is declined.
        Service service;
        Receipt waiting = service.sendAccepted(service.request(0));
        ASSERT_TRUE(spinUntil([&] { return service.ui().openSheets() == 1; }));
        // The state is changed first and reported second, because connectionChanged() looks at the
        // current state. The sheet is gone as soon as that call returns, while the final receipt
        // still needs the event loop.
        service.document.state.connected = false;
        service.companion.connectionChanged();
        EXPECT_EQ(service.ui().openSheets(), 0u);
        Receipt denied = service.finalReceipt(waiting.id);
        EXPECT_EQ(denied.message, "Tessarine declined this disk transfer.");
        EXPECT_TRUE(service.companion.grants().empty());
    }
}

TEST(DiskTransferService, OldReceiptsAreDroppedWhenMoreThan32AreKept) {
    Service service;
    // Button 1 declines each sheet as it opens. Declining also keeps drive 0 empty, so the same
    // request can be taken in every round.
    service.ui().automaticAnswer = 1;
    std::vector<common::Uuid> ids;
    // 33 transfers are one more than the limit, so the first receipt has to go while the newest
    // stays. Each round waits for its final receipt, because a second request is refused while one
    // is pending.
    for (int index = 0; index < 33; ++index) {
        Receipt waiting = service.sendAccepted(service.request(0));
        service.finalReceipt(waiting.id);
        ids.push_back(waiting.id);
    }
    EXPECT_TRUE(service.companion.receipt(ids.back()));
    EXPECT_FALSE(service.companion.receipt(ids.front()));
    EXPECT_EQ(service.call("transferStatus", CompanionDiskTransfer::encodeTransferID(ids.front())),
              "error: This transfer is no longer available.");
}

// ---- The real server, with the companion double as the client ----

QJsonObject callOf(const char* method, const QJsonValue& payload) {
    QJsonObject call{{"method", method}};
    // A default QJsonValue is null, not undefined, so the calls below that pass one do send a
    // "payload" key holding null. Leaving the key out takes QJsonValue::Undefined.
    if (!payload.isUndefined()) {
        call["payload"] = payload;
    }
    return call;
}

// Runs the companion double as a client of this program's server (on the link's "tessarine.sock"),
// making the calls in order, and turns the event loop, which answers them, until the double has ended.
::testing::AssertionResult runClient(const companion_test::LinkFixture& link, const QJsonArray& calls) {
    const QJsonObject scenario{{"role", "client"},
                               {"socket", QString::fromStdString(link.folder() + "/tessarine.sock")},
                               {"log", QString::fromStdString(link.logPath())},
                               {"calls", calls}};
    const QString scenarioPath = QString::fromStdString(link.folder() + "/scenario.json");
    QFile file(scenarioPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(scenario).toJson()) < 0) {
        return ::testing::AssertionFailure()
               << "the scenario could not be written to " << scenarioPath.toStdString();
    }
    // Closing writes out buffered data, so the scenario is complete before the other process opens
    // it.
    file.close();
    QProcess companionDouble;
    // Setting a process environment replaces the inherited one, so it starts as a copy of this
    // program's own. With just the new variable the double would lose settings such as its search
    // paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("COMPANION_DOUBLE_SCENARIO", scenarioPath);
    companionDouble.setProcessEnvironment(environment);
    companionDouble.start(QString::fromStdString(companion_test::doubleExecutable()), QStringList());
    if (!companionDouble.waitForStarted()) {
        return ::testing::AssertionFailure() << "the companion double did not start";
    }
    // A blocking wait for the process would stop the event loop that serves its requests, and both
    // sides would then wait for each other.
    if (!spinUntil([&] { return companionDouble.state() == QProcess::NotRunning; })) {
        return ::testing::AssertionFailure() << "the companion double did not end";
    }
    // Success means that the double started and ended. Its exit code is not examined, so callers
    // have to check the logged responses themselves.
    return ::testing::AssertionSuccess();
}

TEST(DiskTransferServer, StartsOnAPrivateSocketAndRefusesASecondInstance) {
    companion_test::LinkFixture link(companion_test::doubleExecutable());
    Harness harness;
    // The function refers to the fixture, so the fixture is declared before the harness and
    // outlives it.
    harness.services.receiverConfiguration = [&] { return link.configuration("tessarine.sock"); };
    TessarineCompanion& companion = harness.companion();

    companion.startReceiving();

    ASSERT_TRUE(companion.isReceiving()) << companion.noticeText().toStdString();
    struct stat socketStatus {};
    // lstat looks at the entry itself, so a symbolic link pointing to a socket would not pass the
    // test below.
    ASSERT_EQ(::lstat((link.folder() + "/tessarine.sock").c_str(), &socketStatus), 0);
    EXPECT_TRUE(S_ISSOCK(socketStatus.st_mode));
    // Access is for the owner alone, on the socket here and on its folder below. Either mode being
    // wider fails the test.
    EXPECT_EQ(socketStatus.st_mode & 0777, 0600u);
    struct stat folderStatus {};
    ::stat(link.folder().c_str(), &folderStatus);
    EXPECT_EQ(folderStatus.st_mode & 0777, 0700u);

    // This object has the same services and so the same socket path. It is started while the first
    // still receives, and has to report the clash as a notice instead of taking the socket over.
    TessarineCompanion second(harness.services);
    second.startReceiving();
    EXPECT_FALSE(second.isReceiving());
    EXPECT_EQ(second.noticeText(),
              "Disk-copy receiving is unavailable: Another Yarrow Rozo companion service is "
              "already running.");

    companion.stopReceiving();
    EXPECT_FALSE(companion.isReceiving());
    // Stopping removes the socket from the folder, so a failing lstat is the expected result.
    EXPECT_NE(::lstat((link.folder() + "/tessarine.sock").c_str(), &socketStatus), 0);
}

TEST(DiskTransferServer, TheCompanionDoubleSendsADiskThatIsInserted) {
    companion_test::LinkFixture link(companion_test::doubleExecutable());
    Service service;
    service.harness.services.receiverConfiguration = [&] { return link.configuration("tessarine.sock"); };
    // Service created its own companion before the configuration was set, so a new one is built
    // from the changed services. The helper methods of Service still talk to the earlier object,
    // which is why this test queries the local one directly.
    TessarineCompanion companion(service.harness.services);
    companion.attachWindow(&service.window, service.document.session);
    // The answer is set in advance because the test is inside runClient() while the double makes
    // its calls, and the sheet may open during that time.
    service.ui().automaticAnswer = 0;
    companion.startReceiving();
    ASSERT_TRUE(companion.isReceiving()) << companion.noticeText().toStdString();

    QJsonArray calls;
    calls.append(callOf("destinations", QJsonValue()));
    // The encoded request is parsed back into an object so that it travels as nested JSON and not
    // as a string.
    calls.append(callOf("sendDisk", QJsonDocument::fromJson(service.request(3).encode()).object()));
    calls.append(callOf("capabilities", QJsonValue()));
    ASSERT_TRUE(runClient(link, calls));

    auto responses = link.events("response");
    ASSERT_EQ(responses.size(), 3u);
    auto destinations = responses[0].value("payload").toArray();
    ASSERT_EQ(destinations.size(), 1);
    EXPECT_EQ(destinations[0].toObject().value("slots").toArray().size(), 4);
    EXPECT_EQ(responses[1].value("payload").toObject().value("status").toString(), "waitingForPermission");
    EXPECT_EQ(responses[2].value("error").toString(), "Unsupported Tessarine companion operation.");

    auto sent = Receipt::decode(QJsonDocument(responses[1].value("payload").toObject()).toJson());
    // The double may end while its transfer is still running, since sendDisk replies before the
    // transfer is done. The drive is therefore looked at after the transfer has finished.
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(sent.id); }));
    ASSERT_TRUE(service.document.serial.firstDrive(3));
    // The first 20 characters reach just past the drive number, which ties the message to drive 3
    // without repeating the advice that follows.
    EXPECT_EQ(companion.statusMessage()->left(20), "Copy inserted in TS3");
    companion.stopReceiving();
}

// A companion application located by hand outside the application folders, while the receiver runs, is
// the one its clients are checked against: the double, named only by that entry, is answered.
TEST(DiskTransferServer, AClientIsCheckedAgainstTheApplicationLocatedByHand) {
    companion_test::LinkFixture link(companion_test::doubleExecutable());
    // With this entry gone, acceptance of the double has to come from the one chosen below. An
    // entry left here could let the test pass even if the chosen one were ignored.
    std::filesystem::remove(std::string(::getenv("XDG_DATA_HOME")) + "/applications/" +
                            CompanionTransport::companionBundleID + ".desktop");
    Harness harness;
    harness.services.receiverConfiguration = [&] { return link.configuration("tessarine.sock"); };
    TessarineCompanion& companion = harness.companion();
    companion.startReceiving();
    ASSERT_TRUE(companion.isReceiving()) << companion.noticeText().toStdString();
    auto keys = matchingKeys();
    keys["TryExec"] = companion_test::doubleExecutable();
    harness.userInterface.nextChoice =
        QString::fromStdString(writeDesktopEntry(companionEntry(harness.folder, "chosen"), keys));
    // The receiver is already running, so the choice has to take effect without a restart.
    companion.locateYarrowRozo();
    ASSERT_EQ(companion.applicationLocation(), harness.userInterface.nextChoice);

    QJsonArray calls;
    calls.append(callOf("capabilities", QJsonValue()));
    ASSERT_TRUE(runClient(link, calls));

    auto responses = link.events("response");
    ASSERT_EQ(responses.size(), 1u);
    // This error is the sign of success: the request got past the check of the client and reached
    // the method lookup, which does not know the name.
    EXPECT_EQ(responses[0].value("error").toString(), "Unsupported Tessarine companion operation.");
    companion.stopReceiving();
}

} // namespace
