#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What the remote file manager knows of a host file or folder: its kind, permission bits, size
// and dates. Every field may be missing; an attribute set read from nothing is empty.
struct RFMFileAttributes {
    using TimePoint = std::chrono::system_clock::time_point;
    enum class Type { regular, directory, symbolicLink, other };

    std::optional<Type> type;
    std::optional<unsigned> posixPermissions; // the low nine permission bits
    std::optional<std::int64_t> size;
    std::optional<TimePoint> modificationDate;
    std::optional<TimePoint> creationDate; // the birth time, where the file system keeps one

    bool isDirectory() const { return type == Type::directory; }
    bool isEmpty() const { return !type && !posixPermissions && !size && !modificationDate && !creationDate; }

    // Reads the attributes of the item at a path; followLinks false describes a link itself.
    // Nothing when the item cannot be examined.
    static std::optional<RFMFileAttributes> read(const std::string& path, bool followLinks);
    // The attributes of an open file.
    static std::optional<RFMFileAttributes> read(int fileDescriptor);
};
