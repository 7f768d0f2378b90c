#pragma once

#include "common/Uuid.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records of disk transfers: the companion asks this program which sessions can receive
// ("destinations"), sends an image to one drive ("sendDisk") and asks for or cancels a transfer's state
// ("transferStatus", "cancelTransfer", whose payload is the transfer's UUID as a bare JSON string). The
// JSON coding of the nested records is in CompanionRecordsJSON.h.
namespace CompanionDiskTransfer {

// One drive of a receiving session.
struct Slot {
    std::int64_t number = 0;
    std::optional<std::string> name;
    bool editing = false;
    std::optional<common::Uuid> mediaID;

    friend bool operator==(const Slot&, const Slot&) = default;
};

// One session that can receive disks. (The drives are `driveSlots` here, "slots" in JSON: Qt reserves the
// word.)
struct Destination {
    common::Uuid id;
    std::string name;
    bool permissionGranted = false;
    std::vector<Slot> driveSlots;

    friend bool operator==(const Destination&, const Destination&) = default;
};

// The payload of "sendDisk".
struct Request {
    common::Uuid destination;
    std::int64_t drive = 0;
    std::string name;
    QByteArray bytes;
    std::optional<std::string> expectedDiskName;
    std::optional<common::Uuid> expectedMediaID;

    QByteArray encode() const;
    static Request decode(const QByteArray& payload);
    friend bool operator==(const Request&, const Request&) = default;
};

// The answer to "sendDisk", "transferStatus" and "cancelTransfer".
struct Receipt {
    enum class Status { waitingForPermission, received, denied };

    common::Uuid id;
    Status status = Status::waitingForPermission;
    std::string message;

    QByteArray encode() const;
    static Receipt decode(const QByteArray& payload);
    friend bool operator==(const Receipt&, const Receipt&) = default;
};

const char* rawValue(Receipt::Status status);

QByteArray encodeDestinations(const std::vector<Destination>& destinations);
std::vector<Destination> decodeDestinations(const QByteArray& payload);
// A transfer's identity as the bare JSON string of "transferStatus" and "cancelTransfer".
QByteArray encodeTransferID(const common::Uuid& id);
common::Uuid decodeTransferID(const QByteArray& payload);

} // namespace CompanionDiskTransfer
