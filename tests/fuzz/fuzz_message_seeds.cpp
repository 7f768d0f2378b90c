// Writes the seed corpora of the fuzz targets of the companion link, the catalog, the update
// answer, the user's files and text manuals: `fuzz_message_seeds OUTPUT`. The seeds are the tests'
// own samples: the library tests' catalog, the update tests' release, profile states,
// acknowledgement records, preferences and text manuals as the tests build them, and each companion message
// made by its encoder from values like the tests'. Nothing here is copied into the repository.

#include "CatalogFixtureJSON.h"
#include "CompanionMessages.h"
#include "ManualPdfFixture.h"
#include "ProfileTestSupport.h"
#include "ReleaseFixture.h"

#include "Companion/CompanionCapabilities.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionLibraryRequest.h"
#include "Companion/CompanionLibraryResponse.h"
#include "Drivers/UserDefaults.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "profiles/ProfileCoding.h"
#include "updates/AppUpdateResponse.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fuzzsupport::CompanionMessage;

namespace {

// Root of all the corpora. main sets it from the first argument before it calls a seed function,
// because save builds each path from it.
fs::path output;

// Writes one seed to output/target/name. Truncating means a second run replaces a seed of the same
// name, and binary mode keeps the CR, LF and zero bytes exactly as given.
void save(const std::string& target, const std::string& name, const QByteArray& bytes) {
    const fs::path folder = output / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.constData(), bytes.size());
    // A failed open also leaves the stream in a failed state, so this one test covers both the
    // open and the write. The exit ends the whole run, not just this seed.
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

// Puts the selector in front of the content as a single byte, so it must fit in one. The companion
// message target takes that byte modulo companionMessageCount and decodes the rest, so a kind
// below the count selects itself.
QByteArray selected(int selector, const QByteArray& content) {
    return QByteArray(1, static_cast<char>(selector)) + content;
}

// The parse result is dereferenced without a test, so the text must be a well-formed UUID; the
// callers pass literals.
common::Uuid uuid(const char* text) {
    return *CompanionJSON::parseUuid(text);
}

// A frame as the link writes it: 4-byte big-endian length, then the body.
QByteArray frame(const std::string& body) {
    QByteArray bytes;
    const auto length = static_cast<std::uint32_t>(body.size());
    // Most significant byte first: a body of 300 bytes (0x012C) gets the prefix 00 00 01 2C, which
    // expectedFrames in the frame target reads back as 300.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.append(static_cast<char>((length >> shift) & 0xFF));
    }
    return bytes + QByteArray::fromStdString(body);
}

// One sample payload with both ways of routing it: kind becomes the selector byte for the message
// target, method goes into the request envelope for the frame target. The name is the file name in
// both corpora, so a repeated name would overwrite the earlier seed.
struct Message {
    const char* name;
    const char* method;
    CompanionMessage kind;
    QByteArray payload;
};

// Builds the samples with fixed ids. Their order matters to companionSeeds, which joins the first
// few into one stream.
std::vector<Message> companionMessages() {
    using namespace CompanionDiskTransfer;
    std::vector<Message> messages;
    const common::Uuid session = uuid("5F1B2C3D-0000-4000-8000-000000000001");
    const common::Uuid media = uuid("5F1B2C3D-0000-4000-8000-0000000000AA");

    // One slot has a disk name and a media id, the other has neither, so the seed holds the
    // optional fields both present and absent. The second destination encoded below has no slots.
    Destination destination{session, "/dev/ttyUSB0", true, {}};
    destination.driveSlots.push_back(Slot{0, std::string("GAMES.DSK"), false, media});
    destination.driveSlots.push_back(Slot{1, std::nullopt, true, std::nullopt});
    messages.push_back({"destinations", "destinations", CompanionMessage::destinations,
                        encodeDestinations({destination, Destination{media, "TCP 6809", false, {}}})});

    // The using directive makes this the disk transfer's Request, not the envelope type
    // CompanionTransport::Request that companionSeeds fills.
    Request send{session, 1, "Pinball.dsk", QByteArray(512, '\x5A'), std::string("GAMES.DSK"), media};
    messages.push_back({"sendDisk", "sendDisk", CompanionMessage::sendDisk, send.encode()});
    messages.push_back(
        {"transferStatus", "transferStatus", CompanionMessage::transferID, encodeTransferID(media)});
    // Same kind as transferStatus, since both payloads are just a transfer id. Only the method
    // tells them apart, and that shows in the frame seeds alone.
    messages.push_back(
        {"cancelTransfer", "cancelTransfer", CompanionMessage::transferID, encodeTransferID(session)});
    // This is an answer, so its method names the call it belongs to.
    messages.push_back({"receipt", "sendDisk", CompanionMessage::receipt,
                        Receipt{media, Receipt::Status::received, "Disk received."}.encode()});

    CompanionCapabilities capabilities;
    capabilities.productVersion = "2.4.1";
    capabilities.diskEditor = true;
    capabilities.diskLibrary = true;
    capabilities.libraryRevisionVersion = 1;
    messages.push_back(
        {"capabilities", "capabilities", CompanionMessage::capabilities, capabilities.encode()});

    auto request = CompanionLibraryRequest::forOperation(CompanionLibraryRequest::Operation::install);
    request.releaseID = "rel-pin-disk";
    request.expectedRevisionToken = session;
    messages.push_back({"libraryRequest", "library", CompanionMessage::libraryRequest, request.encode()});

    CompanionLibraryResponse response;
    CompanionLibrarySnapshot snapshot;
    // The catalog passes through text because the fixture's JSON type is not the one the snapshot
    // holds.
    snapshot.catalog = CompanionJSON::Value::parse(fixture::catalogJSON().dump());
    snapshot.favorites = {"archive.pinball"};
    snapshot.preferredReleaseIDs = {{"archive.pinball", "rel-pin-disk"}};
    // The fractions .5 here and .25 in the receipt below are exact in binary, so the numbers
    // themselves carry no rounding.
    snapshot.installations.push_back({"rel-pin-disk", std::string(64, '3'), 786'000'000.5,
                                      QUrl("file:///home/user/Library/rel-pin-disk")});
    response.snapshot = snapshot;
    response.receipt = SoftwareLibraryInstallationReceipt{"rel-pin-disk",
                                                          std::string(64, '3'),
                                                          786'000'000.25,
                                                          QUrl("file:///home/user/Library/rel-pin-disk"),
                                                          {"PINBALL.DSK"}};
    response.disks = std::vector<CompanionLibraryDisk>{{"PINBALL.DSK", "disk"}};
    response.catalogRevision = CompanionCatalogRevision{media, 7};
    messages.push_back({"libraryResponse", "library", CompanionMessage::libraryResponse, response.encode()});

    // A second response with other fields set: progress, a file URL and a catalog failure in place
    // of the snapshot, receipt and disks above.
    CompanionLibraryResponse progress;
    progress.isInstalling = true;
    progress.progress =
        SoftwareLibraryInstallProgress{SoftwareLibraryInstallProgress::Stage::verifying, 4096, 161280};
    progress.assetFileURL = QUrl("file:///home/user/Library/manual.txt");
    progress.catalogFailure = CompanionCatalogFailure::Kind::refreshRequired;
    messages.push_back({"libraryProgress", "library", CompanionMessage::libraryResponse, progress.encode()});

    CompanionLibraryResponse refusal;
    refusal.errorMessage = "The release is not installed.";
    // The eight bytes of the PNG signature; the explicit length leaves out the literal's closing
    // zero.
    refusal.assetData = QByteArray("\x89PNG\r\n\x1a\n", 8);
    messages.push_back({"libraryRefusal", "library", CompanionMessage::libraryResponse, refusal.encode()});

    messages.push_back({"diskList", "library", CompanionMessage::diskList,
                        QByteArray::fromStdString(fixture::catalogText())});
    return messages;
}

// Uses every message twice: as selector and payload for the message target, and inside envelopes
// for the frame target. The request ids are random, so the frame seeds differ from run to run.
void companionSeeds() {
    const auto messages = companionMessages();
    QByteArray stream;
    int index = 0;
    for (const Message& message : messages) {
        save("companion_message_fuzzer", message.name,
             selected(static_cast<int>(message.kind), message.payload));
        CompanionTransport::Request request;
        request.id = common::Uuid::random();
        request.method = message.method;
        request.payload = message.payload;
        CompanionTransport::Response response;
        response.id = request.id;
        response.payload = message.payload;
        // Two frames back to back, a request and a response with the same id and payload. The
        // frame target decodes each body as both envelope kinds, so it does not matter which side
        // would really send the payload.
        const QByteArray call = frame(request.encode()) + frame(response.encode());
        // The frame target's inputs are kept below its socket buffer (the catalog is large).
        if (call.size() < 60'000) {
            save("companion_frame_fuzzer", message.name, call);
            // The index counts only calls under the size limit, so the stream gets the first three
            // that fit, which makes six frames.
            if (index++ < 3) {
                stream += call;
            }
        }
    }
    CompanionTransport::Response error;
    error.id = common::Uuid::random();
    error.error = "The companion application is busy.";
    save("companion_frame_fuzzer", "error", frame(error.encode()));
    save("companion_frame_fuzzer", "several", stream);
    // Keeps the 4 length bytes and 16 bytes of the body. The length still announces the full body,
    // so expectedFrames counts 0 frames here and the reader has to refuse it.
    save("companion_frame_fuzzer", "truncated", frame(error.encode()).left(20));
}

void catalogSeeds() {
    const std::string text = fixture::catalogText();
    save("library_catalog_fuzzer", "catalog", QByteArray::fromStdString(text));
    // Each title alone, so the fuzzer starts from small catalogs too.
    const auto catalog = fixture::catalogJSON();
    int index = 0;
    for (const auto& title : catalog["titles"]) {
        // Copies the whole catalog and then replaces only the titles, so its other top-level
        // fields stay in each small seed.
        nlohmann::json one = catalog;
        // The array is asked for by name because some compilers take a brace list around a single
        // JSON value as a copy of that value.
        one["titles"] = nlohmann::json::array({title});
        save("library_catalog_fuzzer", "title-" + std::to_string(index++),
             QByteArray::fromStdString(one.dump()));
    }
}

void updateSeeds() {
    using namespace release_fixture;
    const AppUpdateRequest request = checkRequest();
    save("update_response_fuzzer", "update", responseBody(request, AppUpdateResponse::updateAvailable));
    save("update_response_fuzzer", "current", responseBody(request, AppUpdateResponse::current));
    // Copies the fixture's good release and changes two fields, so the rest of the answer stays as
    // in the seeds above.
    AppUpdateRelease older = goodRelease();
    older.version = QStringLiteral("3.7.2");
    older.minimumMacos = QStringLiteral("5.10.3");
    save("update_response_fuzzer", "older", responseBody(request, AppUpdateResponse::current, older));
}

// Selectors 0, 1 and 2 mark profiles, acknowledgements and preferences. The scratch folder must
// already exist, since the preferences go through a real file there.
void userFileSeeds(const fs::path& scratch) {
    TessarineProfileState state =
        stateWithProfiles({QStringLiteral("Default"), QStringLiteral("Arcade Night")});
    // A reference into the list, so the edits below reach the state that is encoded. It holds only
    // while no profile is added or removed.
    TessarineProfileSettings& settings = state.profiles.last().settings;
    settings.connectionType = TessarineProfileSettings::ConnectionType::network;
    settings.network.ipAddress = QStringLiteral("127.0.0.1");
    settings.network.disks.append(
        {0, QStringLiteral("/home/user/disks/NitrOS9.dsk"), QByteArray("bookmark")});
    // The serial settings are filled although the connection type is network, so the state being
    // encoded has values in both groups.
    settings.serial.portName = QStringLiteral("/dev/ttyUSB0");
    settings.serial.disks.append({3, QStringLiteral("/home/user/disks/Games.dsk"), {}});
    state.activeProfileID = state.profiles.last().id;
    save("user_files_fuzzer", "profiles", selected(0, profileCoding::encode(state)));

    // Written by hand, with one id in upper-case hex digits and one in lower case.
    save("user_files_fuzzer", "acknowledgements",
         selected(1, "{\"schemaVersion\":1,\"batches\":[\"0A1B2C3D-0000-4000-8000-0000000000FF\","
                     "\"0a1b2c3d-0000-4000-8000-000000000001\"]}"));

    const QString path = QString::fromStdString((scratch / "Tessarine.conf").string());
    {
        // The inner block destroys this object before the file is read back, so nothing it writes
        // on destruction can be missed.
        UserDefaults defaults(path);
        defaults.setAppearance(QStringLiteral("dark"));
        defaults.setUITextScale(1.25);
        defaults.setTessarinePresentation(QStringLiteral("integrated"));
        defaults.setTessarineShowClickableAreas(true);
        defaults.setMIDIPreferredOutputName(QStringLiteral("FluidSynth, port 0"));
        defaults.setBool(TessarinePrinterOutputSettings::Keys::saveToFolder, true);
        defaults.setString(TessarinePrinterOutputSettings::Keys::folderPath,
                           "/home/user/Documents/Tessarine Printouts");
        defaults.setString(TessarinePrinterOutputSettings::Keys::format, "raw");
        defaults.setString("appUpdates.v1.statisticsConsent", "share");
        defaults.setString("appUpdates.v1.installationID", "0b7c6e1e-7a53-4c51-9d4c-6a0e4cf0a0d1");
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    save("user_files_fuzzer", "preferences", selected(2, file.readAll()));
}

// Text manuals like the decoding tests': line ends of every kind, form feeds, substitutes, tabs,
// UTF-8 and Latin-1 letters, and one refused for an escape byte.
void manualTextSeeds() {
    // The third and fourth entries spell the same word: E9 alone is the Latin-1 letter and not
    // valid UTF-8 before a space, while C3 A9 is its UTF-8 form. A hex escape swallows every hex
    // digit after it, so each one here is followed by a character that is not one.
    const QByteArray manuals[] = {
        "DISK BASIC\r\n\r\nLOAD \"GAME\"\r\nRUN\r\n\x1a",
        "Chapter 1\fChapter 2\rNotes:\tnone\n",
        "caf\xE9 au lait\n",
        "caf\xC3\xA9 au lait\r\n",
        "\x1b[1mbold\x1b[0m\n",
    };
    int index = 0;
    for (const QByteArray& manual : manuals) {
        save("manual_text_fuzzer", "manual-" + std::to_string(index++), manual);
    }
}

// PDF manuals written without a painter: one and two pages of text, an empty page and a manual
// locked with a password, like the manual model's tests.
void manualPdfSeeds() {
    save("manual_pdf_fuzzer", "one-page", manual_pdf::textPdf({"DISK BASIC manual: LOAD and RUN"}));
    save("manual_pdf_fuzzer", "two-pages", manual_pdf::textPdf({"Chapter 1 run", "Chapter 2 RUN again"}));
    // One page with empty text, which is not the same as a list without pages.
    save("manual_pdf_fuzzer", "empty-page", manual_pdf::textPdf({""}));
    save("manual_pdf_fuzzer", "locked", manual_pdf::lockedPdf());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_message_seeds OUTPUT\n");
        return 2;
    }
    output = argv[1];
    // Lies inside the output folder, so creating it creates the output folder too.
    const fs::path scratch = output / ".scratch";
    fs::create_directories(scratch);
    companionSeeds();
    catalogSeeds();
    updateSeeds();
    userFileSeeds(scratch);
    manualTextSeeds();
    manualPdfSeeds();
    // Removes the folder with all its contents, so it must come after userFileSeeds has read the
    // preferences back, and no seed may be kept there.
    fs::remove_all(scratch);
    return 0;
}
