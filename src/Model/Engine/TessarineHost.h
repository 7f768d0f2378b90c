#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Model/Drives/DiscardedDiskChanges.h"
#include "Model/Drives/TessarineDriveActivity.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/CappedText.h"
#include "Model/Engine/PulseLamp.h"
#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineDelegate.h"
#include "Model/Engine/TessarineHostEnvironment.h"
#include "Model/Engine/TessarineHostField.h"
#include "Model/Engine/TessarineStatistics.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "Model/MIDI/TessarineMIDIStatus.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "Model/Printer/TessarinePrinterStatus.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "common/Published.h"
#include "common/Scheduler.h"
#include "common/Uuid.h"

namespace common {
class Console;
class UserDefaultsStore;
template <typename Item> class MainThreadHandOff;
} // namespace common
struct DiskRequest;
class MIDIPlaybackClock;
class RemoteFileManager;
class StandardMIDIFileStreamPlayback;
class TessarinePrintSubmitter;
class TessarinePrinterBackend;
class TextCommandInterpreter;
class VirtualSerialChannels;
class VirtualSerialTCPNetwork;

// The drive activity entries of a fresh session: drives 0 to 3, all lights off.
std::vector<TessarineDriveActivity> defaultDriveActivities();

// The protocol engine of one guest connection. The transport hands it every block of bytes from
// the guest (send); the engine cuts them into operations, runs each operation's handler and
// replies through its delegate. All state is observable (subscribe) and lives on the main thread.
//
// The class is split by area: TessarineHost.cpp (construction, state), TessarineHost+Engine.cpp
// (input routine, dispatch, transactions, watchdog, resets), TessarineHost+Logging.cpp (log,
// display names), and one file per further area (drives, session, virtual serial, printer, MIDI,
// remote files).
class TessarineHost {
  public:
    // A processor receives every unconsumed guest byte, its own frame first, and returns how
    // many it consumed: below 1 while its frame is incomplete. The view is over serialBuffer: it
    // is no longer valid once the processor empties the buffer (the larger resets do).
    using Processor = std::function<int(ByteView data)>;
    using Handler = int (TessarineHost::*)(ByteView data);
    // Which field changed, as told to listeners; the published fields are of type Published<T>.
    using Field = TessarineHostField;
    using Observable = common::Observable<Field>;
    using Subscription = Observable::Subscription;
    // Only the host writes them; others read and listen.
    template <typename T> using Published = common::Published<T, TessarineHost, Field>;

    enum class MIDIStreamMode { undetermined, raw, standardFile };

    // ---- Operation codes ----
    static constexpr std::uint8_t OPNOP = 0x00;
    static constexpr std::uint8_t OPTIME = 0x23;
    static constexpr std::uint8_t OPNAMEOBJMOUNT = 0x01;
    static constexpr std::uint8_t OPNAMEOBJCREATE = 0x02;
    static constexpr std::uint8_t OPTSINIT = 0x5A;
    static constexpr std::uint8_t OPREAD = 0x52;
    static constexpr std::uint8_t OPREADEX = 0xD2;
    static constexpr std::uint8_t OPINIT = 0x49;
    static constexpr std::uint8_t OPTERM = 0x54;
    static constexpr std::uint8_t OPREREAD = 0x72;
    static constexpr std::uint8_t OPREREADEX = 0xF2;
    static constexpr std::uint8_t OPWRITE = 0x57;
    static constexpr std::uint8_t OPREWRITE = 0x77;
    static constexpr std::uint8_t OPGETSTAT = 0x47;
    static constexpr std::uint8_t OPSETSTAT = 0x53;
    static constexpr std::uint8_t OPRESET3 = 0xF8;
    static constexpr std::uint8_t OPRESET2 = 0xFE;
    static constexpr std::uint8_t OPRESET = 0xFF;
    static constexpr std::uint8_t OPWIREBUG = 0x42;
    static constexpr std::uint8_t OPPRINTFLUSH = 0x46;
    static constexpr std::uint8_t OPPRINT = 0x50;
    static constexpr std::uint8_t OPSERINIT = 0x45;
    static constexpr std::uint8_t OPSERTERM = 0xC5;
    static constexpr std::uint8_t OPSERGETSTAT = 0x44;
    static constexpr std::uint8_t OPSERSETSTAT = 0xC4;
    static constexpr std::uint8_t OPSERREAD = 0x43;
    static constexpr std::uint8_t OPSERREADM = 0x63;
    static constexpr std::uint8_t OPSERWRITE = 0xC3;
    static constexpr std::uint8_t OPSERWRITEM = 0x64;
    static constexpr std::uint8_t OPRFM = 0xD6;

    // The four bytes "MThd" that open a Standard MIDI File.
    static constexpr std::array<std::uint8_t, 4> standardMIDIFileSignature{0x4D, 0x54, 0x68, 0x64};

    // Log cap in user-perceived characters, and the line put first when the log is trimmed.
    static constexpr std::size_t logCharacterLimit = 24000;
    static constexpr std::string_view logTrimMarker = "... older log entries trimmed ...\n";

    // The ways of creating a host; both end with a MIDI status refresh, so the status shows the
    // backend from the start. The delegate is not owned: the transport that owns the host outlives
    // it.
    explicit TessarineHost(TessarineHostEnvironment environment);
    TessarineHost(TessarineHostEnvironment environment, TessarineDelegate* delegate);
    virtual ~TessarineHost();
    TessarineHost(const TessarineHost&) = delete;
    TessarineHost& operator=(const TessarineHost&) = delete;

    // ---- Observation ----
    // Listeners hear every real change of a published field, on the host's thread, with the
    // field's identity.
    [[nodiscard]] Subscription subscribe(Observable::Listener listener) {
        return observable_.subscribe(std::move(listener));
    }

    // ---- Engine ----
    void send(ByteView data);
    void setupTransactions();
    void beginGuestTransaction();
    // Whether a guest operation is being served (from its first byte until it ends).
    bool guestTransactionActive() const { return guestTransactionActive_; }
    // The drives' media as the running transaction found them when it began; none outside one.
    const std::optional<std::map<std::int64_t, common::Uuid>>& transactionMediaIdentities() const {
        return transactionMediaIdentities_;
    }
    // Whether the drive with this number still holds the media the transaction saw.
    bool transactionMatches(std::int64_t driveNumber, const common::Uuid& mediaIdentity) const;
    bool transactionMatches(const VirtualDrive& drive) const {
        return transactionMatches(drive.driveNumber(), drive.mediaIdentity());
    }
    void setupWatchdog();
    void invalidateWatchdog();
    // Whether the transaction watchdog is set to fire.
    bool watchdogArmed() const;
    // The next guest bytes go to the step (a multi-step operation waiting for its next frame)
    // instead of the operation table, until the step ends the operation with resetState.
    void installStep(Processor step) { processor_ = std::move(step); }
    void resetState();
    void resetWireFramingAfterDisconnect();
    void resetGuestSessionState();
    // The guest session being served: it changes when the guest resets, when the connection ends
    // and when a profile's drives take over the table. An answer deferred until work elsewhere is
    // over (an image being read) goes out only while the session that asked for it lasts.
    std::uint64_t guestSession() const { return guestSession_; }
    bool isAtDiskChangeBoundary() const { return serialBuffer().empty() && !guestTransactionActive_; }
    // The engine's own bookkeeping, readable for diagnostics; nothing announces its changes.
    // The guest bytes not yet consumed by an operation.
    const Bytes& serialBuffer() const { return serialBuffer_; }
    // The operation being (or last) served, and its step for multi-step operations.
    std::uint8_t currentTransaction() const { return currentTransaction_; }
    std::uint8_t currentSubTransaction() const { return currentSubTransaction_; }

    TessarineDelegate* delegate() const { return delegate_; }
    // Notifies on every assignment.
    void setDelegate(TessarineDelegate* delegate);
    // Sends reply bytes to the guest through the delegate (dropped when there is none).
    void reply(ByteView data);
    void reply(std::initializer_list<std::uint8_t> data) { reply(ByteView(data.begin(), data.size())); }
    // Tells the delegate that the operation in currentTransaction is over.
    void notifyTransactionCompleted();

    // ---- Settings and records that views, profiles and tools set ----
    void setDetailedOpcodeLogging(bool enabled) { detailedOpcodeLogging.set(enabled); }
    void setHDBDOSMapping(bool enabled) { hdbDOSMapping.set(enabled); }
    void setMIDIBackend(std::shared_ptr<TessarineMIDIBackend> backend) {
        midiBackend.set(std::move(backend));
    }
    void setPrinterOutputPath(std::optional<std::string> path) { printerOutputPath.set(std::move(path)); }
    // Replaces the counters shown (always announced).
    void setStatistics(TessarineStatistics counters) { statistics.assign(std::move(counters)); }
    // A profile's drives take the place of the whole table; always announced.
    void loadProfileDrives(std::vector<std::shared_ptr<VirtualDrive>> drives) {
        ++guestSession_;
        replaceDriveTable(std::move(drives));
    }

    // ---- Log and statistics ----
    void reportActivity(const std::string& message, bool isFrequent = false, bool isError = false);
    const std::string& log() const { return logText_.text(); }
    // The log as a stream: its running totals tell a reader what was appended and trimmed.
    const CappedText& logStream() const { return logText_; }
    void setLog(const std::string& text);
    // Appends a line and a line feed to the log, unfiltered.
    void appendLogLine(const std::string& line);
    static std::string trimmedLog(const std::string& text);
    // Number of user-perceived characters (CR LF counts as one).
    static std::size_t characterCount(std::string_view text);
    static std::string opCodeDisplayName(std::uint8_t code);
    static std::string statusCodeDisplayName(std::uint8_t code);
    static std::string ssCodeName(std::int64_t code);

    // ---- Drive table ----
    // Reads the image at imagePath into a new drive and inserts it (insertVirtualDrive); throws
    // FileError.
    void insertVirtualDisk(std::int64_t driveNumber, const std::string& imagePath);
    // Puts a drive made elsewhere (its file read off the main thread) in the place of the first
    // drive of its number, or appends it; throws FileError (file locking) while that drive is being
    // edited, changing nothing.
    void insertVirtualDrive(std::shared_ptr<VirtualDrive> drive);
    // Reloads a drive of the table from its file (VirtualDrive::reload), or with a file read
    // elsewhere: a file that cannot be read leaves the drive's image as it was, and the failure is
    // logged.
    // A file read elsewhere is adopted only while the drive is still in the table: otherwise the
    // result is driveGone (logged), and the drive now holding its number is not touched.
    VirtualDrive::ReloadResult reloadVirtualDrive(VirtualDrive& drive);
    VirtualDrive::ReloadResult reloadVirtualDrive(VirtualDrive& drive, VirtualDrive::ImageRead read);
    // The reason logged for a reload whose drive left the table while its file was being read.
    static const char* const driveGoneReason;
    // The guest's disk commands: the image file is read by the environment's image loader (on a
    // worker in the application, so the guest keeps being served while a large image loads), and
    // the drive table changes on the host's thread once it is read. done is called there, later or
    // (with the immediate loader) at once, and never once the host is gone.
    // loadVirtualDisk inserts a new drive (insertVirtualDrive); done gets none once it is in place,
    // or the error that kept it out: a drive of the number being edited refuses at once and again
    // when the image is there.
    using DiskInsertDone = std::function<void(std::optional<FileError>)>;
    void loadVirtualDisk(std::int64_t driveNumber, std::string imagePath, DiskInsertDone done);
    // loadAndReloadVirtualDrive reloads a drive of the table (reloadVirtualDrive with the read).
    using DriveReloadDone = std::function<void(VirtualDrive::ReloadResult)>;
    void loadAndReloadVirtualDrive(std::shared_ptr<VirtualDrive> drive, DriveReloadDone done);
    // Saves the drive's image to path, or to its own file (VirtualDrive::beginSave): the image is
    // written, flushed and hashed by the image loader while the guest is served, and the drive takes
    // the digest with its new baseline. done gets none once the save is over, or the error that
    // refused or failed it (VirtualDrive::finishSave); called as for loadVirtualDisk. A drive that
    // left the table meanwhile is let go (its guest changes kept) once its save is over.
    using DriveSaveDone = std::function<void(std::optional<FileError>)>;
    void saveVirtualDrive(std::shared_ptr<VirtualDrive> drive, std::optional<std::string> path,
                          DriveSaveDone done);
    // Drives 0 to 3 at once, all or nothing, only between guest operations; throws FileError.
    // insertVirtualDisks reads the files; insertVirtualDrives takes drives whose images were read or
    // made elsewhere (off the main thread).
    void insertVirtualDisks(const std::vector<std::pair<std::int64_t, std::string>>& disks);
    void insertVirtualDrives(std::vector<std::shared_ptr<VirtualDrive>> drives);
    // Removes every drive of the number, unless the first of them is being edited.
    void ejectVirtualDisk(std::int64_t driveNumber);
    std::shared_ptr<VirtualDrive> findVirtualDisk(const std::string& name) const;
    // The smallest drive number neither in the table nor taken by a named object being read.
    std::int64_t findAvailableVirtualDrive() const;
    // The first drive in the table with the number, or none.
    std::shared_ptr<VirtualDrive> firstDrive(std::int64_t driveNumber) const;
    // Ejects the drives of the number and appends a new blank drive of it, held in memory only.
    void insertBlankVirtualDisk(std::int64_t driveNumber);
    // Empties the drive table; false, ejecting nothing, while a drive is being edited.
    bool ejectAllVirtualDisks();
    // Whoever keeps recovery copies: every drive that leaves the table (however it is ejected or
    // replaced) and every reload hands it the guest's changes it would drop. Empty: nobody keeps
    // them.
    void setDiscardedChangesKeeper(DiscardedDiskChangesKeeper keeper) {
        discardedChangesKeeper_ = std::move(keeper);
    }

    // ---- Disk operations ----
    static std::uint16_t compute16BitChecksum(ByteView data);

    // ---- Drive activity lights ----
    // Callable from any thread; moves itself to the main thread.
    void markDriveActivity(std::int64_t driveNumber, bool isReading, bool isWriting);

    // ---- Session and named objects ----
    // The name of a named-object request: the first `length` bytes with bit 7 cleared, as ASCII;
    // nothing when the length is not positive, bytes are missing, or a byte is a control byte.
    static std::optional<std::string> decodedNameObjectPath(ByteView data, std::int64_t length);
    // Whether a decoded name stays inside the folder it is resolved in: not absolute, and no ".."
    // climbs above its start.
    static bool nameObjectPathStaysInside(const std::string& name);

    // ---- Virtual serial channels (Model/VirtualSerial) ----
    // The channels, their TCP bridges and the /Z windows, with the fields views read.
    VirtualSerialChannels& virtualSerial();
    const VirtualSerialChannels& virtualSerial() const;

    // ---- Text command interpreter (Model/Commands) ----
    // The command line of the plain channels, the "tcp" commands and the "ts" command tree.
    TextCommandInterpreter& textCommands() { return *textCommands_; }

    // ---- Area hooks: filled by the areas that own them ----
    // Completed and expected tracks of the running Standard MIDI File playback (each 0 when there
    // is no playback, expected also 0 while unknown).
    std::pair<std::int64_t, std::int64_t> standardMIDIPlaybackTrackCounts() const;
    void refreshMIDIStatus();
    void resetMIDIStreamState();
    void resetPrinterState();
    void refreshPrinterStatus();

    // ---- MIDI channel (TessarineHost+MIDI.cpp) ----
    // Counts and buffers one guest write to the MIDI channel; nothing plays while it is open.
    void handleMIDIData(ByteView data);
    // The MIDI channel closed: plays the buffered stream as a Standard MIDI File or as raw MIDI.
    void finishMIDIStream();
    // Stops file playback and silences the output.
    void stopMIDIPlayback();
    // Selects the backend's output, or resets it (state "Stopped", or "Error" on failure); the
    // error, if any, becomes lastMIDIErrorMessage, and the MIDI status is refreshed.
    TessarineMIDIResult selectMIDIOutput(std::int64_t index);
    TessarineMIDIResult resetMIDIOutput();
    // A stream that would grow past this size is dropped; the rest of it is ignored until the
    // channel closes.
    static constexpr std::size_t midiStreamLimit = 16u * 1024 * 1024;
    static constexpr std::size_t rawMIDISliceSize = 512;
    static constexpr const char* rawMIDIQueueLimitMessage =
        "MIDI stream dropped: earlier raw MIDI streams still wait to be played (16 MiB at most)";
    static constexpr const char* midiStreamLimitMessage =
        "MIDI stream reached 16 MiB before the MIDI channel was closed; it was dropped and the rest of it is "
        "ignored";

    // ---- Printer ----
    // Appends bytes to the print job in progress (from OP_PRINT and the server print command).
    void writePrinterData(ByteView data);
    // Saves and/or prints a finished job as the printer output settings say. The outcomes reach
    // the printer state and the log in the order the delivery starts them, whichever finishes
    // first: the save's, then `lineAfterSave` (when given; at once when nothing is saved), then the
    // printing's. So a later printing error stands over a save error, as the log shows them.
    void deliverPrintJob(const Bytes& job, std::optional<std::string> lineAfterSave = std::nullopt);
    // The program ends: the job in progress (bytes the guest printed without a flush yet) is ended
    // as a flush ends it and delivered like any finished job. Answers its size (0 when there was
    // none) and whether the settings let it go anywhere (with no output chosen it is dropped, as a
    // flushed job would be).
    struct EndedPrintJob {
        std::size_t bytes = 0;
        bool delivered = false;
    };
    EndedPrintJob endPrintJobForEnding();
    // A job that reaches this size without a flush is ended there; the rest starts a new job.
    static constexpr std::size_t printJobLimit = 64u * 1024 * 1024;
    static constexpr const char* printJobLimitMessage = "Printer job reached 64 MiB without an end; it was "
                                                        "ended there and the following bytes start a new job";

    // ---- Ports ----
    common::Scheduler& scheduler() const { return environment_.scheduler; }
    common::Clock& clock() const { return environment_.clock; }
    common::Console& console() const { return environment_.console; }
    // The user's saved preferences (an empty store in memory when none was given).
    common::UserDefaultsStore& userDefaults() const { return *environment_.userDefaults; }
    // The printer output settings as they stand now (read again for every job).
    TessarinePrinterOutputSettings printerOutputSettings() const {
        return environment_.printerOutputSettingsProvider();
    }
    // Where finished jobs go when they are sent to a printer (never null).
    const std::shared_ptr<TessarinePrintSubmitter>& printSubmitter() const {
        return environment_.printSubmitter;
    }
    // Wraps work so that it runs only while this host still exists.
    common::Scheduler::Work whileAlive(std::function<void(TessarineHost&)> work) const;
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

  private:
    // ---- Operation handlers: the operation table's entries, reached only through send() ----
    struct OperationTableRow {
        std::uint8_t opcode;
        Handler handler;
    };
    static const OperationTableRow operationTable_[];
    int OP_OPCODE(ByteView data);
    int OP_FASTWRITE_Serial(ByteView data);
    int OP_FASTWRITE_Screen(ByteView data);
    int OP_READ(ByteView data);
    int OP_READEX(ByteView data);
    int OP_REREAD(ByteView data);
    int OP_REREADEX(ByteView data);
    int OP_WRITE(ByteView data);
    int OP_REWRITE(ByteView data);
    int OP_GETSTAT(ByteView data);
    int OP_SETSTAT(ByteView data);
    int OP_TSINIT(ByteView data);
    int OP_INIT(ByteView data);
    int OP_TERM(ByteView data);
    int OP_NOP(ByteView data);
    int OP_TIME(ByteView data);
    int OP_RESET(ByteView data);
    int OP_WIREBUG(ByteView data);
    int OP_NAMEOBJ_MOUNT(ByteView data);
    // Second phase of a mount: the buffer begins with the nameLength name bytes.
    int OP_NAMEOBJ_MOUNT2(ByteView data);
    int OP_NAMEOBJ_CREATE(ByteView data);
    // A named-object request's answer: the drive number, 0 on every failure.
    using NamedObjectAnswer = std::function<void(std::uint8_t)>;
    // Mount the named image (or find the drive that serves it), or create an empty image under the
    // name and mount it; answered later or at once (TessarineHost+Session.cpp).
    void mountNamedObject(const std::optional<std::string>& name, NamedObjectAnswer answer);
    void createNamedObject(const std::optional<std::string>& name, NamedObjectAnswer answer);
    void loadNamedObject(std::uint8_t number, const std::string& name,
                         std::function<void(bool mounted)> done);
    // Sends a named-object answer while the guest session that asked lasts.
    void answerNamedObject(std::uint8_t opcode, std::uint64_t session, std::uint8_t answer);
    // The drive numbers taken by named objects whose images are being read.
    std::set<std::int64_t> namedObjectDrivesLoading_;
    // The operation table's serial operations: each makes itself the current operation and hands
    // the frame to the channels (TessarineHost+VirtualSerial.cpp).
    int OP_SERINIT(ByteView data);
    int OP_SERTERM(ByteView data);
    int OP_SERGETSTAT(ByteView data);
    int OP_SERSETSTAT(ByteView data);
    int OP_SERREAD(ByteView data);
    int OP_SERREADM(ByteView data);
    int OP_SERWRITE(ByteView data);
    int OP_SERWRITEM(ByteView data);
    int OP_PRINT(ByteView data);
    int OP_PRINTFLUSH(ByteView data);
    // Operation 0xD6: the remote file manager takes the sub-operation (TessarineHost+RFM.cpp).
    int OP_RFM(ByteView data);
    // The checks of a disk set (numbers 0 to 3, each once; between guest operations; none of its
    // drives being edited), and its placement in the table; checkDiskSet throws FileError.
    void checkDiskSet(const std::set<std::int64_t>& numbers, std::size_t diskCount) const;
    void placeDiskSet(const std::set<std::int64_t>& numbers,
                      std::vector<std::shared_ptr<VirtualDrive>> created);
    // Logs a reload that could not read the drive's file, and hands its result on.
    VirtualDrive::ReloadResult loggedReload(const VirtualDrive& drive, VirtualDrive::ReloadResult result);
    // Replaces the whole drive table; always announced. Every change of the table goes through here:
    // the drives that leave it are held until their guest changes are kept.
    void replaceDriveTable(std::vector<std::shared_ptr<VirtualDrive>> drives);
    // The images the drive lets go of (and the one it holds when it goes) are freed by the image
    // loader, which frees them away from the guest's service.
    void releaseImagesOf(VirtualDrive& drive) const;

    Observable observable_;
    // The activity log; changes are announced as Field::log.
    CappedText logText_{logCharacterLimit, logTrimMarker};
    TessarineHostEnvironment environment_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    // Cleared when the host is destroyed; scheduled work holds it weakly.
    std::shared_ptr<TessarineHost*> lifeToken_;
    TessarineDelegate* delegate_ = nullptr;
    bool inInputRoutine_ = false;
    // Statistics changed by the operations of the running input routine, announced once when it
    // ends: a sector read changes them three times.
    bool statisticsChanged_ = false;
    template <typename F> void changeStatistics(F&& change) {
        if (inInputRoutine_) {
            statistics.mutateQuietly(std::forward<F>(change));
            statisticsChanged_ = true;
        } else {
            statistics.mutate(std::forward<F>(change));
        }
    }
    Bytes reentrantInput_;

    void construct();
    bool takeReentrantInput();
    void watchdogFired();
    // Drives currently mounted, as (drive number, media identity) in list order.
    std::vector<std::pair<std::int64_t, common::Uuid>> mountedMediaIdentities() const;
    DiskRequest diskRequest(ByteView data);
    std::shared_ptr<VirtualDrive> mountedDisk(const DiskRequest& request) const;
    VirtualDrive::SectorRead readResolvedSector(VirtualDrive& drive, const DiskRequest& request);
    int OP_READEXP2(ByteView data, const DiskRequest& request, std::uint16_t hostChecksum, int readStatus);
    int OP_WRITE_CORE(ByteView data, std::uint8_t operation);
    // Sends a disk operation's one-byte status; a non-zero one becomes the statistics' last error.
    void replyStatus(int status);
    int diskStatusRequest(ByteView data, std::uint8_t opcode);
    void countRead();
    void countWrite();
    // The synthetic sector served for an LSN of the remote file manager's range, if any.
    std::optional<VirtualDrive::Sector> remoteFileDescriptorSector(std::int64_t wireLSN);
    // Closes the remote file manager's files and forgets its session (TessarineHost+RFM.cpp).
    void resetRFMState();
    void armDriveLamp(std::int64_t driveNumber, bool reading, common::Scheduler::Duration delay);
    void driveLampTimerFired(std::int64_t driveNumber, bool reading);
    // The interpreter, reaching this host through an adapter (TessarineHost+TextCommands.cpp).
    static std::unique_ptr<TextCommandInterpreter> makeTextCommandInterpreter(TessarineHost& host);
    std::unique_ptr<TextCommandInterpreter> textCommands_;
    // The channels, reaching this host through an adapter (TessarineHost+VirtualSerial.cpp).
    static std::unique_ptr<VirtualSerialChannels> makeVirtualSerialChannels(TessarineHost& host);
    std::unique_ptr<VirtualSerialChannels> virtualSerial_;
    void discardStandardMIDIPlayback();
    void sendMIDI(ByteView data);
    // Raw streams are played in slices of rawMIDISliceSize bytes, one slice per turn of the
    // engine's loop, so that a long stream never holds up the guest's other requests.
    void queueRawMIDI(Bytes stream);
    void sendRawMIDISlice();
    // Drops every raw stream not yet sent; true when something was dropped.
    bool discardQueuedRawMIDI();
    struct RawMIDIStream {
        Bytes bytes;
        std::size_t sent = 0;
    };
    std::deque<RawMIDIStream> rawMIDIQueue_;
    std::size_t rawMIDIQueuedBytes_ = 0;
    // Counts discards, so that a slice posted before one finds it is no longer wanted.
    std::uint64_t rawMIDIGeneration_ = 0;
    bool rawMIDISlicePosted_ = false;
    std::pair<std::shared_ptr<StandardMIDIFileStreamPlayback>, std::function<void(bool complete)>>
    makeStandardMIDIPlayback();
    // Applies, in order, the changes that the current playback handed to the main thread.
    void applyMIDIPlaybackUpdates();

    // A change of the host's MIDI state made by a playback; applied only while that playback is
    // still the host's current one.
    struct MIDIPlaybackUpdate {
        std::uint64_t playbackGeneration = 0;
        std::function<void(TessarineHost&)> apply;
    };
    std::shared_ptr<common::MainThreadHandOff<MIDIPlaybackUpdate>> midiPlaybackUpdates_;
    std::uint64_t midiPlaybackGeneration_ = 0;
    // Set when the stream in progress grew past midiStreamLimit; cleared with the stream state.
    bool midiStreamOverflowed_ = false;
    // Gives every drive in the table a change handler that announces the table on this host's
    // thread (a lease begun or ended, a reload, from any thread), and takes it from drives that
    // left the table.
    void watchDriveChanges();
    // A drive that left the table: its handlers and journal store go, and its guest changes are kept.
    void letGoOfDrive(VirtualDrive& drive);
    // Hands the image of a drive that left the table to the keeper when it differs from the drive's
    // baseline: taken from the drive, not copied.
    void keepChangesOf(VirtualDrive& drive);
    void keepDiscardedChanges(DiscardedDiskChanges changes);
    std::vector<std::weak_ptr<VirtualDrive>> watchedDrives_;
    DiscardedDiskChangesKeeper discardedChangesKeeper_;
    Subscription driveTableSubscription_;
    // The backend and preview revision that the published printer status shows.
    std::pair<const void*, std::uint64_t> printerPreviewSource_{nullptr, 0};
    // The raw memory printer on this host's clock.
    std::shared_ptr<TessarinePrinterBackend> makePrinterBackend() const;

    // ---- Bookkeeping (private, not announced) ----
    // One entry of the operation table.
    struct TSOp {
        std::uint8_t opcode = 0;
        Processor processor;
    };
    std::vector<TSOp> tsTransaction_;
    // Takes the next guest bytes: the operation table's dispatch, or the step of an operation.
    Processor processor_;
    bool guestTransactionActive_ = false;
    std::uint64_t guestSession_ = 0;
    std::optional<std::map<std::int64_t, common::Uuid>> transactionMediaIdentities_;
    // The one-shot transaction watchdog (kept after it is stopped).
    std::shared_ptr<common::ScheduledWork> watchdog_;
    Bytes serialBuffer_;
    std::uint8_t currentTransaction_ = 0;
    std::uint8_t currentSubTransaction_ = 0;
    // The read and write lamps of each drive.
    std::map<std::int64_t, std::array<PulseLamp, 2>> driveLamps_;

  public:
    // ---- Stored fields, by area (observable unless marked otherwise) ----

    // Log and statistics.
    Published<bool> detailedOpcodeLogging{observable_, Field::detailedOpcodeLogging, false};
    // Notifies on every assignment (use assign or mutate).
    Published<TessarineStatistics> statistics{observable_, Field::statistics};

    // Drives.
    // Notifies on every assignment (use assign).
    Published<std::vector<std::shared_ptr<VirtualDrive>>> virtualDrives{observable_, Field::virtualDrives};
    Published<bool> hdbDOSMapping{observable_, Field::hdbDOSMapping, false};

    // Interface lists.
    Published<std::vector<TessarineDriveActivity>> driveActivities{observable_, Field::driveActivities};
    Published<TessarineMIDIStatus> midiMonitorStatus{observable_, Field::midiMonitorStatus};
    Published<TessarinePrinterStatus> printerStatus{observable_, Field::printerStatus};

    // Protocol registers.
    Published<std::uint8_t> guestCapabilityByte{observable_, Field::guestCapabilityByte, 0};
    Published<bool> validateWithCRC{observable_, Field::validateWithCRC, false};
    Published<std::uint8_t> fastwriteChannel{observable_, Field::fastwriteChannel, 0};

    // Named objects: the length of the name that the second phase of a mount carries (no view shows it).
    std::int64_t nameLength() const { return nameLength_; }

    // MIDI.
    Published<std::shared_ptr<TessarineMIDIBackend>> midiBackend{observable_, Field::midiBackend};
    Published<std::optional<std::string>> lastMIDIErrorMessage{observable_, Field::lastMIDIErrorMessage};
    Published<std::string> midiState{observable_, Field::midiState, "Idle"};
    Published<MIDIStreamMode> midiStreamMode{observable_, Field::midiStreamMode,
                                             MIDIStreamMode::undetermined};
    Published<std::shared_ptr<StandardMIDIFileStreamPlayback>> standardMIDIPlayback{
        observable_, Field::standardMIDIPlayback};
    // The MIDI counters, which views see through midiMonitorStatus, and the stream gathered so far.
    std::int64_t midiBytesReceived() const { return midiBytesReceived_; }
    std::int64_t midiFileBytesReceived() const { return midiFileBytesReceived_; }
    std::int64_t midiMessagesSent() const { return midiMessagesSent_; }
    const Bytes& midiBufferedData() const { return midiBufferedData_; }

    // Printer.
    Published<std::shared_ptr<TessarinePrinterBackend>> printerBackend{observable_, Field::printerBackend};
    Published<std::optional<std::string>> printerOutputPath{observable_, Field::printerOutputPath};
    Published<std::optional<std::string>> printerOutputError{observable_, Field::printerOutputError};
    Published<std::optional<std::string>> printerLastPrintedTo{observable_, Field::printerLastPrintedTo};

    // Remote file manager: the host folder that the guest's paths are rooted in.
    Published<std::string> rfmRootPath{observable_, Field::rfmRootPath};
    void setRFMRootPath(const std::string& path);
    // The remote file manager: the guest's open paths, current folders and synthetic LSNs.
    RemoteFileManager& remoteFileManager();

  private:
    // The remote file manager, reaching this host through an adapter (TessarineHost+RFM.cpp).
    static std::unique_ptr<RemoteFileManager> makeRemoteFileManager(TessarineHost& host);
    std::unique_ptr<RemoteFileManager> remoteFileManager_;

    std::int64_t nameLength_ = 0;
    std::int64_t midiBytesReceived_ = 0;
    std::int64_t midiFileBytesReceived_ = 0;
    std::int64_t midiMessagesSent_ = 0;
    Bytes midiBufferedData_;
};
