// Fuzz target: the engine's input routine, TessarineHost::send, on arbitrary guest byte streams.
//
// Each input is a guest session (GuestSession.h): byte blocks cut at arbitrary points, with the
// fake clock stepping between blocks (drive lamps, the transaction watchdog) and outside events
// (a transport disconnect, a drive reloaded or ejected, the HDB-DOS mapping switched, and the TCP
// peers of channel bridges sending, ending and connecting on an in-memory network). The host
// is new for every input, with two drives (drive 0 an HDB-DOS sized 161,280-byte disk, drive 1 a
// small image), the remote file manager's root and the named-object folder in a private
// temporary folder, and print jobs saved to a folder there.
//
// After every block the engine's invariants are checked (a failed check aborts, which the
// fuzzer reports):
// - the buffer holds only an unfinished frame: a further call with no bytes consumes nothing
//   and replies nothing, and the buffer never exceeds the longest frame;
// - a transaction has its media snapshot and no transaction has one; no watchdog is armed
//   outside a transaction;
// and after the whole input: drive images stay within the image cap, the log within its cap,
// and nothing was created outside the remote-file and named-object folders (not checked when a
// channel command line ran: "ts" commands take host paths as the user types them). The process
// is sandboxed (FuzzSandbox.h), so no input can change anything outside its workspace.

#include "FakeEnvironment.h"
#include "FakeVirtualSerialTCPNetwork.h"
#include "FuzzHostStage.h"
#include "FuzzSandbox.h"
#include "FuzzWorkspace.h"
#include "GuestSession.h"
#include "HostTestSupport.h"
#include "ManualPlaybackClock.h"
#include "Model/Engine/TessarineHost.h"
#include "RecordingMIDIBackend.h"

#include <cstdio>
#include <filesystem>

using fuzzsupport::FuzzWorkspace;
using fuzzsupport::GuestSessionReader;

namespace {

// The longest frame a processor may wait for: a remote-file write of 65,535 bytes after its
// path number and two count bytes.
constexpr std::size_t kLongestFrame = 3 + 65535;

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "engine invariant violated: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        violated(what);
}

const fuzzsupport::FuzzHostStage& stage() {
    return fuzzsupport::FuzzHostStage::shared("rfm");
}

const std::vector<std::string> kWorkspaceNames = {"drive0.dsk", "drive1.dsk", "named",
                                                  "pid",        "printouts",  "rfm"};

void checkInvariants(TessarineHost& host, RecordingDelegate& delegate) {
    check(host.serialBuffer().size() <= kLongestFrame, "buffer longer than any frame");
    check(host.guestTransactionActive() == host.transactionMediaIdentities().has_value(),
          "transaction and media snapshot disagree");
    if (!host.guestTransactionActive())
        check(!host.watchdogArmed(), "watchdog armed outside a transaction");

    // The processor already saw every buffered byte: called again it must wait for more. The
    // one exception is the remote file manager's set-status request, which ends the operation
    // without consuming and leaves the bytes after it for the next input.
    auto setStatusLeftover = [&host] {
        return !host.guestTransactionActive() && host.currentTransaction() == TessarineHost::OPRFM &&
               host.currentSubTransaction() == 0x0C && !host.serialBuffer().empty();
    };
    while (setStatusLeftover()) {
        const std::size_t left = host.serialBuffer().size();
        host.send(ByteView());
        if (host.serialBuffer().size() == left)
            break;
    }
    if (setStatusLeftover())
        return;
    const Bytes before = host.serialBuffer();
    const std::size_t replies = delegate.replies.size();
    host.send(ByteView());
    check(host.serialBuffer() == before, "a call without bytes consumed buffered bytes");
    check(delegate.replies.size() == replies, "a call without bytes sent a reply");
}

// Whether a command line typed on a virtual serial channel ran: such commands take host paths as
// the user types them (they may make files anywhere in the sandbox), so the containment check of
// the guest's own folders does not apply to that input.
bool ranCommandLine(const CapturingConsole& console) {
    for (const std::string& line : console.lines)
        if (line.rfind("VSerial(", 0) == 0 && line.find(") command: ") != std::string::npos)
            return true;
    return false;
}

void checkAfterSession(TessarineHost& host, const CapturingConsole& console) {
    for (const auto& drive : host.virtualDrives()) {
        if (auto image = drive->recoverySnapshotIfChanged())
            check(image->size() <= VirtualDrive::maximumImageSize, "drive image grew past its cap");
    }
    check(TessarineHost::characterCount(host.log()) <= TessarineHost::logCharacterLimit, "log past its cap");
    if (!ranCommandLine(console))
        check(FuzzWorkspace::shared().list("") == kWorkspaceNames,
              "something was created outside the guest's folders");
}

// The TCP peers of the session on the in-memory network, in the order their sockets were made
// (by the host's connects or by peers connecting to its listeners).
struct Peers {
    std::shared_ptr<FakeVirtualSerialTCPNetwork> network = std::make_shared<FakeVirtualSerialTCPNetwork>();
    std::vector<std::shared_ptr<FakeVirtualSerialTCPSocket>> sockets;
    std::size_t connectsSeen = 0;
    bool nextBlockFromPeer = false;

    std::shared_ptr<FakeVirtualSerialTCPSocket> newest() {
        for (; connectsSeen < network->sockets.size(); ++connectsSeen)
            sockets.push_back(network->sockets[connectsSeen]);
        return sockets.empty() ? nullptr : sockets.back();
    }
    void acceptOne() {
        newest();
        if (!network->listeners.empty() && !network->listeners.back()->cancelled)
            sockets.push_back(network->listeners.back()->accept("192.0.2.7"));
    }
};

void applyStep(HostFixture& fixture, Peers& peers, std::uint8_t step) {
    TessarineHost& host = *fixture.host;
    switch ((step >> 2) & 0x07) {
    case fuzzsupport::eventDisconnect:
        host.resetWireFramingAfterDisconnect();
        break;
    case fuzzsupport::eventReloadDrive:
        if (auto drive = host.firstDrive(1))
            drive->reload();
        break;
    case fuzzsupport::eventToggleHDBDOS:
        host.setHDBDOSMapping(!host.hdbDOSMapping());
        break;
    case fuzzsupport::eventEjectDrive:
        host.ejectVirtualDisk(1);
        break;
    case fuzzsupport::eventToPeer:
        peers.nextBlockFromPeer = true;
        break;
    case fuzzsupport::eventPeerEnds:
        if (auto socket = peers.newest())
            socket->end();
        break;
    case fuzzsupport::eventPeerConnects:
        peers.acceptOne();
        break;
    default:
        break;
    }
    static constexpr int delays[] = {0, 20, 200, 600};
    fixture.env.scheduler.advance(std::chrono::milliseconds(delays[step & 0x03]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    stage();
    fuzzsupport::restrictWritesToWorkspace(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzWorkspace& workspace = FuzzWorkspace::shared();
    workspace.resetFolder("named");
    workspace.resetFolder("rfm");
    workspace.resetFolder("printouts");
    // Named objects are resolved from the current folder: the guest's stay in the workspace.
    const fuzzsupport::FuzzHostStage::InFolder inNamed(stage(), "named");

    TessarinePrinterOutputSettings printing;
    printing.saveToFolder = true;
    printing.folderPath = workspace.file("printouts");
    printing.sendToPrinter = false;

    // Bridges reach TCP peers played by the input (events 5 to 7), never the real network.
    Peers peers;
    HostFixture fixture(peers.network);
    // MIDI files streamed on channel 14 play at once on a free-running clock into a recorder.
    auto playbackClock = std::make_shared<ManualPlaybackClock>();
    playbackClock->runFreely();
    fixture.rebuildHost([&](TessarineHostEnvironment& environment) {
        environment.midiPlaybackClock = playbackClock;
        environment.printerOutputSettingsProvider = [printing] { return printing; };
    });
    TessarineHost& host = *fixture.host;
    host.setMIDIBackend(std::make_shared<RecordingMIDIBackend>(playbackClock));
    host.setRFMRootPath(workspace.file("rfm"));
    stage().mountDrives(fixture);

    GuestSessionReader reader(data, size);
    while (!reader.done()) {
        std::uint8_t step = 0;
        const std::vector<std::uint8_t> block = reader.next(step);
        if (peers.nextBlockFromPeer) {
            peers.nextBlockFromPeer = false;
            // A real socket reads nothing while the host holds its peer back.
            if (auto socket = peers.newest(); socket && socket->receiving)
                socket->deliver(block);
            fixture.env.scheduler.runPosted();
        } else {
            host.send(ByteView(block.data(), block.size()));
        }
        checkInvariants(host, fixture.delegate);
        applyStep(fixture, peers, step);
        checkInvariants(host, fixture.delegate);
    }
    fixture.env.scheduler.advance(std::chrono::milliseconds(600));
    checkInvariants(host, fixture.delegate);
    checkAfterSession(host, fixture.env.console);
    return 0;
}
