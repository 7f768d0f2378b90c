// The guest's disk operations: sector reads (plain and extended, with their retries), sector writes
// and the two disk status requests.
#include <algorithm>

#include "Model/Drives/DiskRequest.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/Engine/TessarineProtocolError.h"
#include "Model/RFM/RemoteFileManager.h"
#include "common/TextFormat.h"

namespace {

// The opcode at index 0, then the four bytes that diskRequest decodes.
constexpr int readFrameLength = 5;
constexpr int checksumLength = 2;
// 263 bytes: the sector lies at 5 to 260 and the guest's checksum at 261 and 262.
constexpr int writeFrameLength = 5 + 256 + 2;
constexpr int statusFrameLength = 3;

std::uint8_t statusByte(TessarineProtocolError status) {
    return static_cast<std::uint8_t>(status);
}

} // namespace

// A plain sum of the bytes. A full 256-byte sector adds up to at most 256 * 255 = 65,280, so the
// narrowing loses nothing.
std::uint16_t TessarineHost::compute16BitChecksum(ByteView data) {
    unsigned sum = 0;
    for (std::uint8_t byte : data) {
        sum += byte;
    }
    return static_cast<std::uint16_t>(sum);
}

// Reads data[1] to data[4], so callers check the frame length first. It also sets lastDriveNumber,
// which replyStatus uses to attribute errors, so it has to run before the reply. When the request
// resolves to no drive, the number sent by the guest is recorded instead.
DiskRequest TessarineHost::diskRequest(ByteView data) {
    auto request = DiskRequest::decode(data[1], data[2], data[3], data[4], hdbDOSMapping());
    changeStatistics([&](TessarineStatistics& stats) {
        stats.lastDriveNumber = request.drive.value_or(request.wireDrive);
        stats.lastLSN = request.wireLSN;
    });
    return request;
}

// Null covers three cases that callers treat alike: the request resolves to no drive, no drive has
// that number, or transactionMatches turns down the drive with its present medium.
std::shared_ptr<VirtualDrive> TessarineHost::mountedDisk(const DiskRequest& request) const {
    if (!request.drive) {
        return nullptr;
    }
    auto drive = firstDrive(*request.drive);
    if (!drive || !transactionMatches(drive->driveNumber(), drive->mediaIdentity())) {
        return nullptr;
    }
    return drive;
}

void TessarineHost::countRead() {
    changeStatistics([](TessarineStatistics& stats) {
        // Incremented before the division, so the divisor is at least 1. Repeats are part of the
        // total: 200 reads with 3 repeats give 197 * 100 / 200 = 98, the fraction being cut off.
        ++stats.readCount;
        stats.percentReadsOK = (stats.readCount - stats.reReadCount) * 100 / stats.readCount;
    });
}

void TessarineHost::countWrite() {
    changeStatistics([](TessarineStatistics& stats) {
        ++stats.writeCount;
        stats.percentWritesOK = (stats.writeCount - stats.reWriteCount) * 100 / stats.writeCount;
    });
}

VirtualDrive::SectorRead TessarineHost::readResolvedSector(VirtualDrive& drive, const DiskRequest& request) {
    // Counted before the drive is asked, so a read that then fails is part of the total too.
    countRead();
    markDriveActivity(drive.driveNumber(), true, false);
    return drive.readSector(request.sector, request.usesHDBDOSMapping);
}

std::optional<VirtualDrive::Sector> TessarineHost::remoteFileDescriptorSector(std::int64_t wireLSN) {
    // An LSN that the remote file manager handed out reads as the file descriptor of its path.
    auto descriptor = remoteFileManager_->rfmFileDescriptorSector(wireLSN);
    // The copy below fills a sector of fixed size, so a descriptor of another length is refused
    // rather than overrunning it or leaving part of it blank.
    if (!descriptor || descriptor->size() != VirtualDrive::Sector().size()) {
        return std::nullopt;
    }
    VirtualDrive::Sector sector{};
    std::copy(descriptor->begin(), descriptor->end(), sector.begin());
    return sector;
}

void TessarineHost::replyStatus(int status) {
    const auto byte = static_cast<std::uint8_t>(status);
    reply({byte});
    // A success touches the statistics only when it clears the error its drive left standing, so an
    // ordinary reply announces nothing.
    const TessarineStatistics& now = statistics();
    // An error is tied to the drive of the latest request. If drive 1 fails, a success on drive 0
    // leaves the error standing, and the next success on drive 1 clears it while keeping lastError
    // for display.
    if (byte != 0) {
        changeStatistics([byte](TessarineStatistics& stats) {
            stats.lastError = byte;
            stats.lastErrorDrive = stats.lastDriveNumber;
            stats.lastErrorStands = true;
        });
    } else if (now.lastErrorStands && now.lastDriveNumber == now.lastErrorDrive) {
        changeStatistics([](TessarineStatistics& stats) { stats.lastErrorStands = false; });
    }
}

// Returns 0 while the frame is incomplete, otherwise the bytes it used. The reply goes out as
// status, checksum, sector; after an error status nothing follows.
int TessarineHost::OP_READ(ByteView data) {
    currentTransaction_ = OPREAD;
    if (data.size() < readFrameLength) {
        return 0;
    }
    auto request = diskRequest(data);
    // Starts as a bad unit, which is what the guest is told when neither a descriptor nor a
    // mounted drive supplies the sector.
    VirtualDrive::SectorRead read{VirtualDrive::statusBadUnit, {}};
    std::optional<VirtualDrive::Sector> remoteSector;
    if (!request.usesHDBDOSMapping) {
        remoteSector = remoteFileDescriptorSector(request.wireLSN);
    }
    if (remoteSector) {
        read = {VirtualDrive::statusOK, *remoteSector};
    } else if (auto drive = mountedDisk(request)) {
        read = readResolvedSector(*drive, request);
    }
    replyStatus(read.status);
    if (read.status == VirtualDrive::statusOK) {
        std::uint16_t checksum = compute16BitChecksum(read.bytes);
        changeStatistics([checksum](TessarineStatistics& stats) { stats.lastCheckSum = checksum; });
        // High byte first: a checksum of 0x1234 goes out as 0x12, 0x34.
        reply({static_cast<std::uint8_t>(checksum >> 8), static_cast<std::uint8_t>(checksum)});
        reply(read.bytes);
    }
    resetState();
    return readFrameLength;
}

int TessarineHost::OP_REREAD(ByteView data) {
    currentTransaction_ = OPREREAD;
    if (data.size() < readFrameLength) {
        return 0;
    }
    // Counted only once the frame is complete, so a short one adds nothing. OP_READ then counts
    // the same request as a read, which keeps repeats a part of the read total.
    changeStatistics([](TessarineStatistics& stats) { ++stats.reReadCount; });
    return OP_READ(data);
}

// Unlike OP_READ, this sends the sector first and holds the status back until the guest has
// returned its checksum. The bytes go out even when the read failed, so the exchange keeps its
// shape and the failure is told in the second phase.
int TessarineHost::OP_READEX(ByteView data) {
    currentTransaction_ = OPREADEX;
    if (data.size() < readFrameLength) {
        return 0;
    }
    auto request = diskRequest(data);
    VirtualDrive::SectorRead read{VirtualDrive::statusBadUnit, {}};
    if (auto drive = mountedDisk(request)) {
        read = readResolvedSector(*drive, request);
    }
    reply(read.bytes);
    std::uint16_t hostChecksum = compute16BitChecksum(read.bytes);
    // The statistics keep the checksum of the sector the host sent (the guest's own may be wrong).
    changeStatistics([hostChecksum](TessarineStatistics& stats) { stats.lastCheckSum = hostChecksum; });
    // The second phase: the guest's checksum of what it received.
    processor_ = [this, request, hostChecksum, status = read.status](ByteView step) {
        return OP_READEXP2(step, request, hostChecksum, status);
    };
    return readFrameLength;
}

int TessarineHost::OP_READEXP2(ByteView data, const DiskRequest& request, std::uint16_t hostChecksum,
                               int readStatus) {
    if (data.size() < checksumLength) {
        return 0;
    }
    std::uint16_t guestChecksum = static_cast<std::uint16_t>(data[0] * 256 + data[1]);
    int status = readStatus;
    // The drive is looked up again because it may have been ejected or exchanged between the
    // phases. A missing drive outranks a checksum mismatch, which outranks the status of the read
    // itself; that status is sent only when both checks pass.
    if (!mountedDisk(request)) {
        status = statusByte(TessarineProtocolError::E_UNIT);
    } else if (guestChecksum != hostChecksum) {
        status = statusByte(TessarineProtocolError::E_CRC);
    }
    replyStatus(status);
    bool isError = status != 0;
    if (isError || detailedOpcodeLogging()) {
        reportActivity("OP_READEX(" + request.description() + ") -> " + std::to_string(status) +
                           ", hostChecksum=0x" + common::hex(hostChecksum) + ", guestChecksum=0x" +
                           common::hex(guestChecksum),
                       true, isError);
    }
    // request refers to the copy held by the second-phase handler, so its uses stay above this
    // reset.
    resetState();
    return checksumLength;
}

int TessarineHost::OP_REREADEX(ByteView data) {
    currentTransaction_ = OPREREADEX;
    if (data.size() < readFrameLength) {
        return 0;
    }
    changeStatistics([](TessarineStatistics& stats) { ++stats.reReadCount; });
    return OP_READEX(data);
}

int TessarineHost::OP_WRITE(ByteView data) {
    return OP_WRITE_CORE(data, OPWRITE);
}

int TessarineHost::OP_REWRITE(ByteView data) {
    // The core checks the length again; this test only keeps an incomplete frame out of the repeat
    // count.
    if (data.size() >= writeFrameLength) {
        changeStatistics([](TessarineStatistics& stats) { ++stats.reWriteCount; });
    }
    return OP_WRITE_CORE(data, OPREWRITE);
}

// Shared by first and repeated writes, and both are recorded as OPWRITE in currentTransaction_.
// The guest gets one status byte, and completion is announced after it.
int TessarineHost::OP_WRITE_CORE(ByteView data, std::uint8_t /*operation*/) {
    currentTransaction_ = OPWRITE;
    if (data.size() < writeFrameLength) {
        return 0;
    }
    auto request = diskRequest(data);
    ByteView sector = data.subspan(5, 256);
    std::uint16_t guestChecksum = static_cast<std::uint16_t>(data[261] * 256 + data[262]);
    // The statistics keep the checksum of the sector as the host received it.
    const std::uint16_t sectorChecksum = compute16BitChecksum(sector);
    changeStatistics([sectorChecksum](TessarineStatistics& stats) { stats.lastCheckSum = sectorChecksum; });
    // Stands when no drive is mounted for the request; a checksum mismatch is reported only for a
    // drive that exists.
    int status = statusByte(TessarineProtocolError::E_UNIT);
    if (auto drive = mountedDisk(request)) {
        // Compared before anything is stored, so a sector damaged on the way neither reaches the
        // drive nor counts as a write.
        if (sectorChecksum != guestChecksum) {
            status = statusByte(TessarineProtocolError::E_CRC);
        } else {
            countWrite();
            markDriveActivity(drive->driveNumber(), false, true);
            status = drive->writeSector(request.sector, sector, request.usesHDBDOSMapping);
        }
    }
    resetState();
    replyStatus(status);
    notifyTransactionCompleted();
    bool isError = status != 0;
    if (isError || detailedOpcodeLogging()) {
        reportActivity("OP_WRITE(" + request.description() + ") -> " + std::to_string(status), true, isError);
    }
    return writeFrameLength;
}

// Only notes the request in the statistics: data[1] is taken as the drive number without any
// mapping, data[2] as the status code, and no reply is sent to the guest. The opcode decides which
// of the two code fields is set.
int TessarineHost::diskStatusRequest(ByteView data, std::uint8_t opcode) {
    currentTransaction_ = opcode;
    if (data.size() < statusFrameLength) {
        return 0;
    }
    resetState();
    const bool isGetStat = opcode == OPGETSTAT;
    changeStatistics([&](TessarineStatistics& stats) {
        stats.lastDriveNumber = data[1];
        (isGetStat ? stats.lastGetStat : stats.lastSetStat) = data[2];
    });
    notifyTransactionCompleted();
    if (detailedOpcodeLogging()) {
        reportActivity(std::string(isGetStat ? "OP_GETSTAT" : "OP_SETSTAT") +
                           "(drive=" + std::to_string(data[1]) + ", " + ssCodeName(data[2]) + ")",
                       true, false);
    }
    return statusFrameLength;
}

int TessarineHost::OP_GETSTAT(ByteView data) {
    return diskStatusRequest(data, OPGETSTAT);
}

int TessarineHost::OP_SETSTAT(ByteView data) {
    return diskStatusRequest(data, OPSETSTAT);
}
