// The remote file manager's name space: synthetic LSNs, directory listings, file-descriptor
// sectors, the name operations (make-directory, change-directory, delete) and the context
// variants whose names are relative to an LSN.
#include <algorithm>
#include <cstdio>

#include "Model/RFM/RFMMode.h"
#include "Model/RFM/RFMNameSpace.h"
#include "Model/RFM/RFMStatus.h"
#include "Model/RFM/RemoteFileManager.h"

namespace {

std::string lowerHex(std::uint64_t value) {
    // A 64-bit value takes at most 16 hex digits and the terminator, which fits the buffer.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// The parenthesis stays open so that callers can append further fields and close it themselves.
std::string operationHead(const char* operation, std::int64_t pathNumber, std::int64_t processID,
                          std::int64_t parentProcessID) {
    return std::string(operation) + "(path#" + std::to_string(pathNumber) +
           ", pid=" + std::to_string(processID) + ", ppid=" + std::to_string(parentProcessID);
}

// Host calls that take C strings would stop at a NUL, so such a name counts as unusable like an
// empty one.
bool isUnusableName(const std::string& name) {
    return name.empty() || name.find('\0') != std::string::npos;
}

} // namespace

// ---- LSNs, listings, descriptors ----

std::int64_t RemoteFileManager::lsnForPath(const std::string& hostPath) {
    // A path keeps its number until the state is reset, so an LSN the guest took from a listing
    // still leads to the same path later. Both maps must be changed together: this one finds the
    // number, the other lets the descriptor and context operations go back from number to path.
    if (auto found = rfmLSNByPath_.find(hostPath); found != rfmLSNByPath_.end()) {
        return found->second;
    }
    const std::int64_t lsn = rfmLSNCounter_++;
    rfmLSNByPath_[hostPath] = lsn;
    rfmLSNToPath_[lsn] = hostPath;
    return lsn;
}

// The descriptor must already be opened as a folder, since only then is its pathname
// root-relative. Building the listing also registers an LSN for the paths it passes to the
// callback, which is how a later request by LSN can find them.
Bytes RemoteFileManager::synthesizeDirectoryEntries(const RFMPathDescriptor& descriptor) {
    return RFMNameSpace::directoryListing(host_.rootPath(), descriptor.pathname,
                                          [this](const std::string& path) { return lsnForPath(path); });
}

// Yields nothing only for an LSN that was not handed out. A known item whose attributes cannot be
// read still gives a sector, built from default attributes.
std::optional<Bytes> RemoteFileManager::rfmFileDescriptorSector(std::int64_t lsn) const {
    auto found = rfmLSNToPath_.find(lsn);
    if (found == rfmLSNToPath_.end()) {
        return std::nullopt;
    }
    RFMPathDescriptor descriptor;
    // The item itself: a link is described as a link, never as what it points at.
    descriptor.attributes = RFMFileAttributes::read(found->second, false).value_or(RFMFileAttributes{});
    return descriptor.synthesizeFD(256, host_.clock());
}

int RemoteFileManager::OPRFMGETSSFD(ByteView data, std::int64_t pathNumber) {
    if (data.size() < 2) {
        return 0;
    }
    // The count arrives high byte first and is capped at one sector: 01 00 asks for 256 bytes, and
    // 02 00 gets 256 as well. An unknown path number is answered with that many zeros, so the
    // guest still receives the length announced here.
    const int count = std::min(256, (data[0] << 8) | data[1]);
    Bytes sector(static_cast<std::size_t>(count), 0);
    if (auto found = rfmPaths_.find(pathNumber); found != rfmPaths_.end()) {
        sector = found->second.synthesizeFD(count, host_.clock());
    }
    if (!sector.empty()) {
        host_.reply(sector);
    }
    rfmLog("OP_RFM_GETSTT_FD(path#" + std::to_string(pathNumber) + ", bytes=" + std::to_string(count) + ")");
    host_.resetState();
    return 2;
}

int RemoteFileManager::OPRFMGETSSFDINF(ByteView data) {
    if (data.size() < 4) {
        return 0;
    }
    // The second byte is not part of the LSN.
    const std::int64_t lsn = (data[0] << 16) | (data[2] << 8) | data[3];
    auto sector = rfmFileDescriptorSector(lsn);
    // An unknown LSN is answered with the sector of an empty descriptor, so the reply is 256 bytes
    // long in both cases.
    host_.reply(sector ? *sector : RFMPathDescriptor().synthesizeFD(256, host_.clock()));
    auto found = rfmLSNToPath_.find(lsn);
    rfmLog("OP_RFM_GETSTT_FDInf(lsn=0x" + lowerHex(static_cast<std::uint64_t>(lsn)) +
           ", path=" + (found != rfmLSNToPath_.end() ? found->second : std::string("unknown")) + ")");
    host_.resetState();
    return 4;
}

// ---- Name operations ----

int RemoteFileManager::rfmNameHeader(ByteView data, NameStep nameStep) {
    if (data.size() < 4) {
        return 0;
    }
    // The header bytes are path number, process, parent process and mode. They are copied into the
    // next step because that step runs later with different input; the name operation keeps
    // nothing about the request elsewhere.
    const NameRequest request{data[0], data[1], data[2], data[3]};
    host_.installStep(
        [request, nameStep = std::move(nameStep)](ByteView step) { return nameStep(step, request); });
    return 4;
}

int RemoteFileManager::OPRFMMAKDIR(ByteView data) {
    return rfmNameHeader(
        data, [this](ByteView step, const NameRequest& request) { return OPRFMGETMKDIRPATH(step, request); });
}

int RemoteFileManager::OPRFMDELETE(ByteView data) {
    return rfmNameHeader(data, [this](ByteView step, const NameRequest& request) {
        return OPRFMGETDELETEPATH(step, request);
    });
}

int RemoteFileManager::OPRFMCHGDIR(ByteView data, bool contextReply) {
    return rfmNameHeader(data, [this, contextReply](ByteView step, const NameRequest& request) {
        return OPRFMGETCHGDIRPATH(step, request, contextReply);
    });
}

// Nothing was stored for this request, so a name that is too long needs no cleanup and the last
// argument does nothing. The same holds for delete and change-directory, unlike open.
int RemoteFileManager::OPRFMGETMKDIRPATH(ByteView data, const NameRequest& request) {
    return rfmNameStep(
        data, 0,
        [&](const std::string& name) {
            rfmFinishItemOperation(request, name, "OP_RFM_MAKDIR", &RFMNameSpace::makeDirectory);
        },
        [] {});
}

int RemoteFileManager::OPRFMGETDELETEPATH(ByteView data, const NameRequest& request) {
    return rfmNameStep(
        data, 0,
        [&](const std::string& name) {
            rfmFinishItemOperation(request, name, "OP_RFM_DELETE", &RFMNameSpace::deleteItem);
        },
        [] {});
}

int RemoteFileManager::OPRFMGETCHGDIRPATH(ByteView data, const NameRequest& request, bool contextReply) {
    return rfmNameStep(
        data, 0, [&](const std::string& name) { rfmFinishChangeDirectory(request, contextReply, name); },
        [] {});
}

// Shared by make-directory and delete, which differ only in the function passed as apply. The exec
// bit of the mode selects which current directory a relative name starts from. Only success is
// logged; a failure reaches the guest through the status byte alone.
void RemoteFileManager::rfmFinishItemOperation(const NameRequest& request, const std::string& name,
                                               const char* operation, ItemOperation apply) {
    const std::string resolved = resolveRFMPathname(name, request.processID, request.parentProcessID,
                                                    RFMMode::has(request.mode, RFMMode::execDirectory));
    const std::uint8_t status = apply(host_.rootPath(), resolved);
    if (status == RFMStatus::success) {
        rfmLog(operationHead(operation, request.pathNumber, request.processID, request.parentProcessID) +
               ", path=" + resolved + ") -> 0");
    }
    reply({status});
    host_.resetState();
}

void RemoteFileManager::rfmFinishChangeDirectory(const NameRequest& request, bool contextReply,
                                                 const std::string& name) {
    const bool isExec = RFMMode::has(request.mode, RFMMode::execDirectory);
    const std::string resolved = resolveRFMPathname(name, request.processID, request.parentProcessID, isExec);
    const std::string head =
        operationHead("OP_RFM_CHGDIR", request.pathNumber, request.processID, request.parentProcessID);
    // The name is tested in its expanded form, and a bad one is answered before the host folder is
    // looked up or either table changes.
    if (isUnusableName(RFMPathDescriptor::expandMultiDots(resolved))) {
        reply({RFMStatus::pathNotFound});
        host_.resetState();
        return;
    }
    auto target = RFMNameSpace::changeDirectoryTarget(host_.rootPath(), resolved);
    if (target.status != RFMStatus::success) {
        rfmLog(head + ") -> " + std::to_string(target.status));
        reply({target.status});
        host_.resetState();
        return;
    }
    // The two tests are independent: a mode with both bits changes both directories, and one with
    // neither changes none yet is still answered with 0. The entry is stored under the process
    // itself, not its parent.
    if (RFMMode::has(request.mode, RFMMode::dataDirectory)) {
        rfmCurrentDir_[request.processID] = target.newDirectory;
    }
    if (isExec) {
        rfmCurrentExecDir_[request.processID] = target.newDirectory;
    }
    // The folder gets an LSN even when the plain reply does not carry it. The context reply sends
    // its low 24 bits, high byte first: LSN 0x000123 gives 00 00 01 23.
    const std::int64_t lsn = lsnForPath(target.target);
    rfmLog(head + ", " + (isExec ? "execDir=" : "dataDir=") + target.newDirectory + ") -> 0");
    if (contextReply) {
        reply({0x00, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
               static_cast<std::uint8_t>(lsn)});
    } else {
        reply({0x00});
    }
    host_.resetState();
}

// ---- Context variants ----

int RemoteFileManager::rfmContextPath(ByteView data, std::uint8_t operation) {
    // Six bytes come before the name: path number, process, three LSN bytes and mode. They are not
    // consumed on their own; the name step starts its search at offset 6 and counts them in its
    // result, so they are read again on each call until the CR is there.
    if (data.size() < 6) {
        return 0;
    }
    const std::uint8_t pathNumber = data[0], processID = data[1], mode = data[5];
    const std::int64_t lsn = (data[2] << 16) | (data[3] << 8) | data[4];
    return rfmNameStep(
        data, 6,
        [&](const std::string& name) {
            std::string effective;
            // Refusing before any descriptor is stored means that a path already open under this
            // number stays open.
            if (!RFMNameSpace::contextName(host_.rootPath(), name, lsn, rfmLSNToPath_, effective)) {
                reply({RFMStatus::pathNotFound});
                host_.resetState();
                return;
            }
            // Run the plain operation: its header with no parent process, then its name step.
            const NameRequest request{pathNumber, processID, 0, mode};
            Bytes nameStep(effective.begin(), effective.end());
            nameStep.push_back(0x0D);
            // The numbers come from the dispatcher: 1 create, 2 open, 3 make-directory, 4
            // change-directory, and 5 delete as the default. Create and open need the descriptor
            // stored first, because their name step finds the request only by its path number.
            switch (operation) {
            case 1:
            case 2:
                rfmStoreDescriptor(request);
                OPRFMGETPATH(nameStep, request.pathNumber, operation == 1);
                break;
            case 3:
                OPRFMGETMKDIRPATH(nameStep, request);
                break;
            case 4:
                OPRFMGETCHGDIRPATH(nameStep, request, true);
                break;
            default:
                OPRFMGETDELETEPATH(nameStep, request);
                break;
            }
        },
        [] {});
}
