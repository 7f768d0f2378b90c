// The remote file manager: operation 0xD6 and its sub-operations, which let the guest's OS-9
// create, open, read, write, list and delete files and folders below the root folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Model/Engine/ControlBytes.h"
#include "Model/RFM/RFMMode.h"
#include "Model/RFM/RFMNameSpace.h"
#include "Model/RFM/RFMStatus.h"
#include "Model/RFM/RemoteFileManager.h"

namespace {

// The longest guest name taken without its CR; past it the name is refused and skipped, so the
// guest cannot make the input buffer grow without bound.
constexpr std::size_t rfmNameLimit = 1024;

// The pause between the count and the data of a read reply, which gives the guest time to get
// ready for the data block.
constexpr std::chrono::milliseconds rfmReadDataPause{2};

// Reads count bytes from offset at, high byte first: 01 02 gives 258. Callers check the length
// beforehand, and more than four bytes would push the first ones out.
std::uint32_t bigEndian(ByteView data, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | data[at + i];
    }
    return value;
}

// Fills from the end, so 258 in two bytes gives 01 02. Bits that do not fit into count bytes are
// dropped.
Bytes bigEndianBytes(std::uint64_t value, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[count - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

std::string lowerHex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// A guest name: the bytes before the CR, bit 7 cleared.
std::string guestName(ByteView bytes) {
    std::string name;
    name.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        name += static_cast<char>(b & 0x7F);
    }
    return name;
}

std::string pathLabel(std::int64_t pathNumber) {
    return "path#" + std::to_string(pathNumber);
}

std::string processLabel(std::int64_t processID, std::int64_t parentProcessID) {
    return "pid=" + std::to_string(processID) + ", ppid=" + std::to_string(parentProcessID);
}

} // namespace

// hostPort_ owns the host and host_ refers to the same object, so the pointer must not be null and
// hostPort_ has to be initialized before host_.
RemoteFileManager::RemoteFileManager(std::unique_ptr<RemoteFileManagerHost> host)
    : hostPort_(std::move(host)), host_(*hostPort_) {}

// ---- Dispatch ----

int RemoteFileManager::dispatch(std::uint8_t sub) {
    // The context variants 0x11 to 0x15 keep their operation in the low four bits, so 0x13 becomes
    // operation 3. The two bytes reported as consumed are the operation byte and the
    // sub-operation.
    if (sub >= 0x11 && sub <= 0x15) {
        const auto operation = static_cast<std::uint8_t>(sub & 0x0F);
        host_.installStep([this, operation](ByteView step) { return rfmContextPath(step, operation); });
        return 2;
    }
    using Step = int (RemoteFileManager::*)(ByteView);
    // Indexed by sub-operation minus one, so the order of the entries is the protocol's numbering.
    // The empty entry holds the place of number 4, which takes an extra argument and must be
    // handled before the table is used.
    static const Step steps[] = {
        &RemoteFileManager::OPRFMCREATE, &RemoteFileManager::OPRFMOPEN,
        &RemoteFileManager::OPRFMMAKDIR, nullptr /* CHGDIR */,
        &RemoteFileManager::OPRFMDELETE, &RemoteFileManager::OPRFMSEEK,
        &RemoteFileManager::OPRFMREAD,   &RemoteFileManager::OPRFMWRITE,
        &RemoteFileManager::OPRFMREADLN, &RemoteFileManager::OPRFMWRITLN,
        &RemoteFileManager::OPRFMGETSTT, &RemoteFileManager::OPRFMSETSTT,
        &RemoteFileManager::OPRFMCLOSE,
    };
    if (sub == 4) {
        host_.installStep([this](ByteView step) { return OPRFMCHGDIR(step, false); });
        return 2;
    }
    if (sub >= 1 && sub <= 13) {
        host_.installStep([this, step = steps[sub - 1]](ByteView frame) { return (this->*step)(frame); });
        return 2;
    }
    // An unknown sub-operation installs no step; the operation is ended at once so that the
    // following bytes are not taken as its frame.
    host_.resetState();
    host_.notifyTransactionCompleted();
    return 2;
}

// ---- Names ----

int RemoteFileManager::rfmNameStep(ByteView data, std::size_t nameStart,
                                   const std::function<void(const std::string&)>& work,
                                   const std::function<void()>& whenTooLong) {
    // The start is limited to the data present, because a context variant may ask for an offset at
    // which no name byte has arrived yet.
    auto begin = data.begin() + static_cast<std::ptrdiff_t>(std::min(nameStart, data.size()));
    auto carriageReturn = std::find(begin, data.end(), std::uint8_t{0x0D});
    if (carriageReturn == data.end()) {
        // The limit matters only while no CR is in sight. Cleanup runs before the refusal is sent,
        // and the bytes received so far are all consumed; the step installed here then discards
        // the rest of the name, which would otherwise be read as new operations.
        if (data.size() > nameStart && data.size() - nameStart > rfmNameLimit) {
            whenTooLong();
            reply({RFMStatus::pathNotFound});
            host_.reportActivity("OP_RFM name longer than " + std::to_string(rfmNameLimit) +
                                     " bytes without CR: refused with 216, skipping to the next CR",
                                 false, true);
            host_.installStep([this](ByteView rest) { return rfmSkipToCarriageReturn(rest); });
            return static_cast<int>(data.size());
        }
        // Consuming nothing keeps the bytes, so the search starts over from the same offset when
        // more have arrived.
        return 0;
    }
    work(guestName(ByteView(&*begin, static_cast<std::size_t>(carriageReturn - begin))));
    // Counts from the start of data, not of the name: with a six-byte header and "AB" the CR is at
    // index 8 and 9 bytes are consumed.
    return static_cast<int>(carriageReturn - data.begin()) + 1;
}

// Stays installed, eating whole blocks, until a CR shows up. It sends no reply, since the refusal
// has already gone out.
int RemoteFileManager::rfmSkipToCarriageReturn(ByteView data) {
    auto carriageReturn = std::find(data.begin(), data.end(), std::uint8_t{0x0D});
    if (carriageReturn == data.end()) {
        return static_cast<int>(data.size());
    }
    host_.resetState();
    return static_cast<int>(carriageReturn - data.begin()) + 1;
}

// Execution and data directories are kept in separate tables, so the same relative name can lead
// to different folders depending on isExec.
std::string RemoteFileManager::resolveRFMPathname(const std::string& name, std::int64_t processID,
                                                  std::int64_t parentProcessID, bool isExec) const {
    return RFMNameSpace::resolve(name, processID, parentProcessID,
                                 isExec ? rfmCurrentExecDir_ : rfmCurrentDir_);
}

// Names come from the guest and can hold control bytes, so the console gets an escaped line; the
// log receives the text as it is.
void RemoteFileManager::rfmLog(const std::string& line) {
    host_.appendLogLine(line);
    host_.console().writeLine(escapedControlBytes(line));
}

// ---- Create and open ----

int RemoteFileManager::rfmOpen(ByteView data, bool shouldCreate) {
    // The descriptor is stored before the name arrives and carries the process and mode to the
    // finishing step, which is given only the path number. A file already open under that number
    // is therefore closed now, even if this open fails later.
    if (data.size() < 4) {
        return 0;
    }
    const NameRequest request{data[0], data[1], data[2], data[3]};
    rfmStoreDescriptor(request);
    host_.installStep([this, pathNumber = request.pathNumber, shouldCreate](ByteView step) {
        return OPRFMGETPATH(step, pathNumber, shouldCreate);
    });
    return 4;
}

void RemoteFileManager::rfmStoreDescriptor(const NameRequest& request) {
    RFMPathDescriptor descriptor;
    descriptor.pathNumber = request.pathNumber;
    descriptor.processID = request.processID;
    descriptor.parentProcessID = request.parentProcessID;
    descriptor.mode = request.mode;
    // Replacing a descriptor closes the file it held.
    rfmPaths_.insert_or_assign(request.pathNumber, std::move(descriptor));
}

// A name that is too long removes the descriptor stored with the header, so no half-opened path
// stays behind.
int RemoteFileManager::OPRFMGETPATH(ByteView data, std::int64_t pathNumber, bool shouldCreate) {
    return rfmNameStep(
        data, 0, [&](const std::string& name) { rfmFinishOpen(pathNumber, shouldCreate, name); },
        [&] { rfmPaths_.erase(pathNumber); });
}

// The request fields are copied out of the descriptor first because the log needs them after a
// failed open has erased it. If the descriptor is gone, they are 0 and the guest gets status 255.
void RemoteFileManager::rfmFinishOpen(std::int64_t pathNumber, bool shouldCreate, const std::string& name) {
    auto found = rfmPaths_.find(pathNumber);
    const std::int64_t processID = found != rfmPaths_.end() ? found->second.processID : 0;
    const std::int64_t parentProcessID = found != rfmPaths_.end() ? found->second.parentProcessID : 0;
    const std::int64_t mode = found != rfmPaths_.end() ? found->second.mode : 0;
    const bool isExec = RFMMode::has(mode, RFMMode::execDirectory);
    const std::string resolved = resolveRFMPathname(name, processID, parentProcessID, isExec);

    std::uint8_t status = RFMStatus::noSuchPath;
    if (found != rfmPaths_.end()) {
        found->second.pathname = resolved;
        status = found->second.openLocalFile(host_.rootPath(), shouldCreate, rfmAccessCheck_);
        if (status != RFMStatus::success) {
            rfmPaths_.erase(found);
        } else if (RFMMode::has(mode, RFMMode::directory)) {
            // The listing can be built only after the open, which turns pathname into its
            // root-relative form. It is made once, so later changes in the folder do not show up
            // on this path.
            found->second.fileContents = synthesizeDirectoryEntries(found->second);
        }
    }
    reply({status});

    const auto& table = isExec ? rfmCurrentExecDir_ : rfmCurrentDir_;
    const std::string* directory = RFMNameSpace::currentDirectory(table, processID, parentProcessID);
    rfmLog(std::string(shouldCreate ? "OP_RFM_CREATE(" : "OP_RFM_OPEN(") + pathLabel(pathNumber) + ", " +
           processLabel(processID, parentProcessID) + ", mode=0x" +
           lowerHex(static_cast<std::uint64_t>(mode)) + ", " + (isExec ? "execDir=" : "dataDir=") +
           (directory ? *directory : std::string("none")) + ", resolved=" + resolved + ") -> " +
           std::to_string(status));
    host_.resetState();
}

// ---- Seek, read, write ----

int RemoteFileManager::OPRFMSEEK(ByteView data) {
    if (data.size() < 5) {
        return 0;
    }
    const std::int64_t pathNumber = data[0];
    // Any 32-bit position is accepted without comparing it to the size; one beyond the end shows
    // up at the next read. The reply is 0 for an unknown path number too.
    const std::uint32_t position = bigEndian(data, 1, 4);
    if (auto found = rfmPaths_.find(pathNumber); found != rfmPaths_.end()) {
        found->second.filePosition = position;
    }
    host_.resetState();
    reply({0x00});
    rfmLog("OP_RFM_SEEK(" + pathLabel(pathNumber) + ", pos=" + std::to_string(position) + ") -> 0");
    return 5;
}

int RemoteFileManager::rfmReadOperation(ByteView data, bool line) {
    if (data.size() < 3) {
        return 0;
    }
    const std::int64_t pathNumber = data[0];
    // The two-byte maximum limits a read to 65535 bytes, so the length of the block also fits the
    // two-byte count of the reply.
    const std::int64_t maximum = bigEndian(data, 1, 2);
    auto found = rfmPaths_.find(pathNumber);
    if (found == rfmPaths_.end()) {
        reply({0x00, 0x00});
        host_.resetState();
        return 3;
    }
    auto [status, bytes] =
        line ? found->second.readLineFromFile(maximum) : found->second.readFromFile(maximum);
    // On failure the number logged is the status, otherwise the byte count.
    rfmLog(std::string(line ? "OP_RFM_READLN(" : "OP_RFM_READ(") + pathLabel(pathNumber) +
           ", max=" + std::to_string(maximum) + ") -> " +
           std::to_string(status != RFMStatus::success ? status : bytes.size()));
    if (status != RFMStatus::success) {
        // End of file and errors look alike to the guest.
        reply({0x00, 0x00});
        host_.resetState();
        return 3;
    }
    // The count goes first so that the guest knows how much data follows. A maximum of 0 is the
    // successful case without data: the guest then gets only the count 0.
    host_.reply(bigEndianBytes(bytes.size(), 2));
    if (!bytes.empty()) {
        std::this_thread::sleep_for(rfmReadDataPause);
        host_.reply(bytes);
    }
    host_.resetState();
    return 3;
}

int RemoteFileManager::rfmWriteOperation(ByteView data, bool translateCR) {
    if (data.size() < 3) {
        return 0;
    }
    const std::int64_t pathNumber = data[0];
    const std::size_t count = bigEndian(data, 1, 2);
    // The block is handled in one piece: with a count of 10, nothing happens until 13 bytes are
    // there. Consuming the header alone would lose the path number and count.
    if (data.size() < count + 3) {
        return 0;
    }
    const std::string operation = translateCR ? "OP_RFM_WRITLN(" : "OP_RFM_WRITE(";
    // For an unknown path number the block is dropped but still counted as consumed, so its bytes
    // are not taken for the next operation.
    if (auto found = rfmPaths_.find(pathNumber); found != rfmPaths_.end()) {
        Bytes block(data.begin() + 3, data.begin() + 3 + static_cast<std::ptrdiff_t>(count));
        // The protocol has no reply for a write: a failure can only be logged.
        if (auto status = found->second.writeToFile(block, translateCR); status != RFMStatus::success) {
            host_.reportActivity(operation + pathLabel(pathNumber) + ", bytes=" + std::to_string(count) +
                                     ") failed with status " + std::to_string(status),
                                 false, true);
        }
    }
    rfmLog(operation + pathLabel(pathNumber) + ", bytes=" + std::to_string(count) + ")");
    host_.resetState();
    return static_cast<int>(count + 3);
}

// ---- Status ----

int RemoteFileManager::OPRFMGETSTT(ByteView data) {
    if (data.size() < 2) {
        return 0;
    }
    const std::int64_t pathNumber = data[0];
    const std::uint8_t code = data[1];
    const std::string head = "OP_RFM_GETSTT(" + pathLabel(pathNumber) + ", ";
    // Logged before the code is examined, so codes that get no answer below also leave a trace;
    // the answered ones log a second line with the result.
    rfmLog(head + host_.ssCodeName(code) + ")");
    auto found = rfmPaths_.find(pathNumber);
    const RFMPathDescriptor* descriptor = found != rfmPaths_.end() ? &found->second : nullptr;
    switch (code) {
    case 0x02: { // SS.Size
        const std::int64_t size = descriptor ? descriptor->byteCount() : 0;
        // Only the low 32 bits are sent, high byte first, and an unknown path number reports size
        // 0.
        host_.reply(bigEndianBytes(static_cast<std::uint32_t>(size), 4));
        rfmLog(head + "SS.Size) -> " + std::to_string(size));
        break;
    }
    case 0x05: { // SS.Pos
        const std::int64_t position = descriptor ? descriptor->filePosition : 0;
        host_.reply(bigEndianBytes(static_cast<std::uint32_t>(position), 4));
        rfmLog(head + "SS.Pos) -> " + std::to_string(position));
        break;
    }
    case 0x06: { // SS.EOF
        // A path that is not open counts as being at its end, and so does a position equal to the
        // size.
        const bool more = descriptor && descriptor->filePosition < descriptor->byteCount();
        reply({more ? RFMStatus::success : RFMStatus::endOfFile});
        rfmLog(head + (more ? "SS.EOF) -> OK" : "SS.EOF) -> EOF"));
        break;
    }
    case 0x0F: // SS.FD: the guest sends the byte count next
        // This code and SS.FDInf return without resetting the state, since a reset here would drop
        // the step just installed; that step resets it once the sector is sent.
        host_.installStep([this, pathNumber](ByteView step) { return OPRFMGETSSFD(step, pathNumber); });
        return 2;
    case 0x20: // SS.FDInf: the guest sends the LSN next
        host_.installStep([this](ByteView step) { return OPRFMGETSSFDINF(step); });
        return 2;
    default:
        break;
    }
    host_.resetState();
    return 2;
}

int RemoteFileManager::OPRFMSETSTT(ByteView) {
    // Set-status calls carry no frame the host knows; the host gives up the operation and leaves
    // the bytes behind the sub-operation for the idle processor.
    host_.console().writeLine("OP_RFM_SETSTT");
    host_.resetState();
    return 0;
}

// ---- Close and reset ----

int RemoteFileManager::OPRFMCLOSE(ByteView data) {
    // The path number is one byte, and closing a number that is not open is answered with 0 as
    // well.
    if (data.empty()) {
        return 0;
    }
    const std::int64_t pathNumber = data[0];
    // Erasing the descriptor closes its file.
    rfmPaths_.erase(pathNumber);
    reply({0x00});
    host_.resetState();
    rfmLog("OP_RFM_CLOSE(" + pathLabel(pathNumber) + ")");
    return 1;
}

// Closes the files and forgets paths, current directories and LSNs together. Both LSN maps are
// cleared along with the counter because numbering starts again at firstLSN: an old entry left in
// either map could clash with a new number. An LSN the guest remembers from before may afterwards
// stand for another path.
void RemoteFileManager::resetRFMState() {
    for (auto& [number, descriptor] : rfmPaths_) {
        if (descriptor.localFile) {
            descriptor.localFile->close();
        }
    }
    rfmPaths_.clear();
    rfmCurrentDir_.clear();
    rfmCurrentExecDir_.clear();
    rfmLSNByPath_.clear();
    rfmLSNToPath_.clear();
    rfmLSNCounter_ = firstLSN;
    host_.console().writeLine("RFM state reset");
}
