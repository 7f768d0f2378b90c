// The remote file manager's name space: synthetic LSNs, directory listings, file-descriptor
// sectors, the name operations (make-directory, change-directory, delete) and the context
// variants whose names are relative to an LSN.
#include <cstdio>

#include "Model/Engine/TessarineHost.h"
#include "Model/RFM/RFMMode.h"
#include "Model/RFM/RFMNameSpace.h"
#include "Model/RFM/RFMStatus.h"

namespace {

// Sixteen hex digits are the most a 64-bit value needs, so the buffer has room for them and the
// terminator. No prefix is written; the caller puts 0x in front, so 0x600005 comes back as
// "600005".
std::string lowerHex(std::uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// The parenthesis stays open on purpose: callers append further fields such as the path, then
// close it with the status, as in ") -> 0".
std::string operationHead(const char* operation, std::int64_t pathNumber, std::int64_t processID,
                          std::int64_t parentProcessID) {
    return std::string(operation) + "(path#" + std::to_string(pathNumber) +
           ", pid=" + std::to_string(processID) + ", ppid=" + std::to_string(parentProcessID);
}

// A NUL inside a std::string would cut the path short once it reaches a C-string system call, so
// such a name counts as unusable, like an empty one.
bool isUnusableName(const std::string& name) {
    return name.empty() || name.find('\0') != std::string::npos;
}

} // namespace

// ---- LSNs, listings, descriptors ----

std::int64_t TessarineHost::lsnForPath(const std::string& hostPath) {
    // A path that already has an LSN keeps it, so repeated listings give the guest the same
    // number. The match is on the exact string: two spellings of one path get two LSNs.
    if (auto found = rfmLSNByPath().find(hostPath); found != rfmLSNByPath().end()) {
        return found->second;
    }
    // Both tables must gain the entry together: this function searches by path, while descriptor
    // requests and context names search by LSN. Advancing the counter afterwards keeps the next
    // new path from sharing the number.
    const std::int64_t lsn = rfmLSNCounter();
    rfmLSNByPath.mutate([&](auto& table) { table[hostPath] = lsn; });
    rfmLSNToPath.mutate([&](auto& table) { table[lsn] = hostPath; });
    rfmLSNCounter.set(lsn + 1);
    return lsn;
}

// Building a listing can change session state, because the callback registers a new LSN for a path
// that has none yet. The guest can then ask for that entry's descriptor by LSN.
Bytes TessarineHost::synthesizeDirectoryEntries(const RFMPathDescriptor& descriptor) {
    return RFMNameSpace::directoryListing(rfmRootPath(), descriptor.pathname,
                                          [this](const std::string& path) { return lsnForPath(path); });
}

std::optional<Bytes> TessarineHost::rfmFileDescriptorSector(std::int64_t lsn) const {
    auto found = rfmLSNToPath().find(lsn);
    if (found == rfmLSNToPath().end()) {
        return std::nullopt;
    }
    // Only the attributes are filled in, read afresh on each request. If they can't be read, for
    // instance because the item has since been deleted, default attributes are used and the caller
    // still gets a sector; nothing is returned only for an unknown LSN.
    RFMPathDescriptor descriptor;
    // The item itself: a link is described as a link, never as what it points at.
    descriptor.attributes = RFMFileAttributes::read(found->second, false).value_or(RFMFileAttributes{});
    return descriptor.synthesizeFD(256, clock());
}

int TessarineHost::rfmFileDescriptorStep(ByteView data, std::int64_t pathNumber) {
    if (data.size() < 2) {
        return 0;
    }
    // The guest sends the wanted length high byte first, and it is capped at one sector: 00 40
    // gives 64 bytes, while 02 00 asks for 512 and gives 256.
    const int count = std::min(256, (data[0] << 8) | data[1]);
    // An unknown path number is answered with zeros of the requested length, so the guest still
    // receives as many bytes as it would for an open path.
    Bytes sector(static_cast<std::size_t>(count), 0);
    if (auto found = rfmPaths.find(pathNumber); found != rfmPaths.end()) {
        sector = found->second.synthesizeFD(count, clock());
    }
    // A requested length of zero sends no reply at all, but the operation is still logged and
    // ended.
    if (!sector.empty()) {
        reply(sector);
    }
    rfmLog("OP_RFM_GETSTT_FD(path#" + std::to_string(pathNumber) + ", bytes=" + std::to_string(count) + ")");
    resetState();
    return 2;
}

int TessarineHost::rfmFileDescriptorInfoStep(ByteView data) {
    if (data.size() < 4) {
        return 0;
    }
    // The second byte is not part of the LSN.
    const std::int64_t lsn = (data[0] << 16) | (data[2] << 8) | data[3];
    // With the bytes 60 xx 00 05 the LSN is 0x600005. An LSN that was never handed out gets the
    // sector of an empty descriptor, so a reply goes out either way; the log then shows the path
    // as "unknown".
    auto sector = rfmFileDescriptorSector(lsn);
    reply(sector ? *sector : RFMPathDescriptor().synthesizeFD(256, clock()));
    auto found = rfmLSNToPath().find(lsn);
    rfmLog("OP_RFM_GETSTT_FDInf(lsn=0x" + lowerHex(static_cast<std::uint64_t>(lsn)) +
           ", path=" + (found != rfmLSNToPath().end() ? found->second : std::string("unknown")) + ")");
    resetState();
    return 4;
}

// ---- Name operations ----

int TessarineHost::OPRFMMAKDIR(ByteView data) {
    // Returning 0 consumes nothing, so the header is read only once all four bytes have arrived.
    if (data.size() < 4) {
        return 0;
    }
    const std::int64_t pathNumber = data[0], processID = data[1], parentProcessID = data[2], mode = data[3];
    // The header values are captured by copy because this step runs after the function has
    // returned, when the guest's name arrives.
    processor = [=, this](ByteView step) {
        return rfmNameStep(
            step, 0,
            [&](const std::string& name) {
                rfmFinishMakeDirectory(pathNumber, processID, parentProcessID, mode, name);
            },
            [] {});
    };
    return 4;
}

void TessarineHost::rfmFinishMakeDirectory(std::int64_t pathNumber, std::int64_t processID,
                                           std::int64_t parentProcessID, std::int64_t mode,
                                           const std::string& name) {
    // The execute bit of the mode is passed on to name resolution, which keeps separate current
    // folders for data and execution. The path number serves only the log.
    const std::string resolved =
        resolveRFMPathname(name, processID, parentProcessID, RFMMode::has(mode, RFMMode::execDirectory));
    const std::uint8_t status = RFMNameSpace::makeDirectory(rfmRootPath(), resolved);
    if (status == RFMStatus::success) {
        rfmLog(operationHead("OP_RFM_MAKDIR", pathNumber, processID, parentProcessID) + ", path=" + resolved +
               ") -> 0");
    }
    // Success and failure both answer with one status byte before the operation ends; only success
    // is logged.
    reply({status});
    resetState();
}

int TessarineHost::OPRFMDELETE(ByteView data) {
    if (data.size() < 4) {
        return 0;
    }
    const std::int64_t pathNumber = data[0], processID = data[1], parentProcessID = data[2], mode = data[3];
    // Same two-stage shape as make-directory: the four header bytes are consumed first, and the
    // name is left to this step.
    processor = [=, this](ByteView step) {
        return rfmNameStep(
            step, 0,
            [&](const std::string& name) {
                rfmFinishDelete(pathNumber, processID, parentProcessID, mode, name);
            },
            [] {});
    };
    return 4;
}

void TessarineHost::rfmFinishDelete(std::int64_t pathNumber, std::int64_t processID,
                                    std::int64_t parentProcessID, std::int64_t mode,
                                    const std::string& name) {
    const std::string resolved =
        resolveRFMPathname(name, processID, parentProcessID, RFMMode::has(mode, RFMMode::execDirectory));
    // The deletion works on the resolved path together with the root folder, and its status goes
    // to the guest unchanged.
    const std::uint8_t status = RFMNameSpace::deleteItem(rfmRootPath(), resolved);
    if (status == RFMStatus::success) {
        rfmLog(operationHead("OP_RFM_DELETE", pathNumber, processID, parentProcessID) + ", path=" + resolved +
               ") -> 0");
    }
    reply({status});
    resetState();
}

int TessarineHost::OPRFMCHGDIR(ByteView data, bool contextReply) {
    if (data.size() < 4) {
        return 0;
    }
    const std::int64_t pathNumber = data[0], processID = data[1], parentProcessID = data[2], mode = data[3];
    processor = [=, this](ByteView step) {
        return rfmNameStep(
            step, 0,
            [&](const std::string& name) {
                rfmFinishChangeDirectory(pathNumber, processID, parentProcessID, mode, contextReply, name);
            },
            [] {});
    };
    return 4;
}

void TessarineHost::rfmFinishChangeDirectory(std::int64_t pathNumber, std::int64_t processID,
                                             std::int64_t parentProcessID, std::int64_t mode,
                                             bool contextReply, const std::string& name) {
    const bool isExec = RFMMode::has(mode, RFMMode::execDirectory);
    const std::string resolved = resolveRFMPathname(name, processID, parentProcessID, isExec);
    const std::string head = operationHead("OP_RFM_CHGDIR", pathNumber, processID, parentProcessID);
    // The check is made on the expanded form of the name, before the file system is consulted.
    // This exit and the next one leave the process's current folders as they were.
    if (isUnusableName(RFMPathDescriptor::expandMultiDots(resolved))) {
        reply({RFMStatus::pathNotFound});
        resetState();
        return;
    }
    auto target = RFMNameSpace::changeDirectoryTarget(rfmRootPath(), resolved);
    if (target.status != RFMStatus::success) {
        rfmLog(head + ") -> " + std::to_string(target.status));
        reply({target.status});
        resetState();
        return;
    }
    // The data and execute bits are tested independently, so a mode with both set moves both
    // folders of the process. The log line then names only execDir.
    if (RFMMode::has(mode, RFMMode::dataDirectory)) {
        rfmCurrentDir.mutate([&](auto& table) { table[processID] = target.newDirectory; });
    }
    if (isExec) {
        rfmCurrentExecDir.mutate([&](auto& table) { table[processID] = target.newDirectory; });
    }
    // The folder is registered even when the reply omits its LSN. For a context reply the status
    // is followed by the LSN, high byte first: 0x600002 is sent as 00 60 00 02.
    const std::int64_t lsn = lsnForPath(target.target);
    rfmLog(head + ", " + (isExec ? "execDir=" : "dataDir=") + target.newDirectory + ") -> 0");
    if (contextReply) {
        reply({0x00, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
               static_cast<std::uint8_t>(lsn)});
    } else {
        reply({0x00});
    }
    resetState();
}

// ---- Context variants ----

int TessarineHost::rfmContextPath(ByteView data, std::uint8_t operation) {
    if (data.size() < 6) {
        return 0;
    }
    // The six-byte header holds path number, process id, a three-byte LSN and the mode. Unlike the
    // plain operations, header and name are handled in one step, so the name starts at offset 6.
    const std::uint8_t pathNumber = data[0], processID = data[1], mode = data[5];
    const std::int64_t lsn = (data[2] << 16) | (data[3] << 8) | data[4];
    return rfmNameStep(
        data, 6,
        [&](const std::string& name) {
            std::string effective;
            // The LSN and the name are combined into one effective name first; if that fails, the
            // guest gets an error and no plain operation is started.
            if (!RFMNameSpace::contextName(rfmRootPath(), name, lsn, rfmLSNToPath(), effective)) {
                reply({RFMStatus::pathNotFound});
                resetState();
                return;
            }
            // Run the plain operation: its header with no parent process, then its name step.
            const std::uint8_t header[] = {pathNumber, processID, 0, mode};
            // Codes 1 to 4 are create, open, make-directory and change-directory, the last with
            // the LSN in its reply. Every other value deletes, so a new code needs its own case
            // above the default.
            switch (operation) {
            case 1:
                rfmOpen(header, true);
                break;
            case 2:
                rfmOpen(header, false);
                break;
            case 3:
                OPRFMMAKDIR(header);
                break;
            case 4:
                OPRFMCHGDIR(header, true);
                break;
            default:
                OPRFMDELETE(header);
                break;
            }
            // The name step looks for a carriage return to find the end of the name, so one is
            // appended to the effective name.
            Bytes nameStep(effective.begin(), effective.end());
            nameStep.push_back(0x0D);
            // The header call has left the name step in processor. Running a copy keeps the
            // function alive if the step assigns a new processor while it executes. Its result is
            // ignored because it counts these built bytes, not the guest's input.
            Processor step = processor;
            step(nameStep);
        },
        [] {});
}
