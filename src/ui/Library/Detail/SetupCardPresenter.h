#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "library/SoftwareLibraryRelease.h"

// What the setup card says about loading a release on the Color Computer: the machine profile, its
// processor and memory, the loading instructions, the guest command, the reasons and the controls.
// Plain functions of catalog values.
namespace setupCard {

// The display name of a machine profile ("hard-basic" -> "Hard Drive BASIC"); an unknown profile reads
// as its words, hyphens made blanks, each capitalized.
QString profileName(const std::string& profile);
// "512 KB RAM" below 1024 KiB, else whole megabytes ("1 MB RAM" for 1024 and 1536).
QString memoryText(std::int64_t ramKiB);
// "<processor> CPU · <memory>" of the parts the setup has; none when it has neither.
std::optional<QString> machineLine(const library::SoftwareLibrarySetup& setup);

// The loading instructions shown. A project-owned release of two or more disks gets its drive list
// ("Drive 0  A.DSK" ...), worded for a disk set when the model inserts it as one.
QString loadingInstructions(const library::SoftwareLibraryRelease& release, bool companionBacked,
                            bool insertsDiskSet);
// The guest command, one line per command line, without surrounding blank space; none when the setup
// has no command or an empty one.
std::optional<QString> commandText(const library::SoftwareLibrarySetup& setup);
// The reasons, one per line; none when there are none.
std::optional<QString> reasonsText(const library::SoftwareLibrarySetup& setup);

// One suggested control: its member name, its sentence and the row's identifier.
struct ControlRow {
    QString name;
    QString text;
    QString identifier;
    friend bool operator==(const ControlRow&, const ControlRow&) = default;
};
// The controls in ascending name order, credited to "your setup", "the Archive" or "the author".
std::vector<ControlRow> controlRows(const library::SoftwareLibraryRelease& release);

QString header();
QString controlsHeader();
QString noInstructions();

} // namespace setupCard
