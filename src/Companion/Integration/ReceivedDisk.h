#pragma once

#include <QByteArray>

#include <cstdint>
#include <string>

// One disk image to insert into a drive of a session: a companion transfer's copy, or one disk of a
// library release.
struct ReceivedDisk {
    std::int64_t drive = 0;
    // The name the sender gives; only a safe last component of it becomes a file name.
    std::string name;
    QByteArray data;
};
