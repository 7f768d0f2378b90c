// "ts disk": create, mount, eject, reload, inspect, dump and save the drives served to the
// guest. Each command makes its checks in a fixed order; the first failing check answers and
// leaves the host as it was.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPICommandTree.h"
#include "Model/Commands/TessarineAPIHexDump.h"
#include "Model/Commands/TessarineAPIPaths.h"
#include "Model/Commands/TextCommandHost.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"

namespace {

namespace Code = TessarineAPIFailureCode;

// Sector numbers whose byte address (sector x 256) fits a signed 64-bit integer.
constexpr std::int64_t dumpableSectorLimit = std::int64_t{1} << 55;

// Echoes the word exactly as typed, so a bad number comes back to the guest in its own spelling.
// The dump and reload commands answer a bad number with a syntax failure instead.
TessarineAPIResult invalidDriveNumber(const std::string& word) {
    return TessarineAPIResult::failure(Code::invalidDriveNumber, "Invalid drive number '" + word + "'");
}

// Takes the parsed number rather than the typed word, so callers can use it only after
// parseDriveNumber has succeeded.
TessarineAPIResult driveNotLoaded(int driveNumber) {
    return TessarineAPIResult::failure(Code::driveNotLoaded,
                                       "Drive " + std::to_string(driveNumber) + " is not loaded.");
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // tolower is undefined for negative values other than EOF, so a byte from 0x80 up must
        // pass through unsigned char where plain char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string systemReason(int errorNumber) {
    char buffer[256] = {};
    // The returned pointer is what counts: this form of strerror_r may point to a fixed message
    // and leave the buffer untouched. The conversion to std::string copies the text before the
    // buffer goes out of scope.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

// The description of an error thrown by a drive operation.
std::string describe(const std::exception& error) {
    return error.what();
}

} // namespace

// Matches the next word against the routes and hands the words after it to the handler. Some
// handlers return a result that is answered later, after this call has ended; their closures
// therefore hold copies of the path, number and drive, and do not refer to the words.
TessarineAPIResult TextCommandInterpreter::parseDiskCommand(TessarineAPIWords words) {
    const TessarineAPIRoute routes[] = {
        {"create", [this](TessarineAPIWords rest) { return diskCreate(rest); }},
        {"dump", [this](TessarineAPIWords rest) { return diskDump(rest); }},
        {"eject", [this](TessarineAPIWords rest) { return diskEject(rest); }},
        {"insert", [this](TessarineAPIWords rest) { return diskInsert(rest); }},
        {"reload", [this](TessarineAPIWords rest) { return diskReload(rest); }},
        {"set", [this](TessarineAPIWords rest) { return diskSet(rest); }},
        {"show", [this](TessarineAPIWords rest) { return diskShow(rest); }},
        {"write", [this](TessarineAPIWords rest) { return diskWrite(rest); }},
    };
    return TessarineAPI::parseLevel(words, TessarineAPICommandTree::disk, routes);
}

// With a drive number alone this makes a blank drive in memory; with a path it creates a new file
// and inserts that. The number and the editing state are checked before the path is looked at, so
// a refusal on either leaves the file system untouched.
TessarineAPIResult TextCommandInterpreter::diskCreate(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(words.front());
    if (!driveNumber) {
        return invalidDriveNumber(words.front());
    }
    const int n = *driveNumber;
    if (auto drive = host_->firstDrive(n); drive && drive->isBeingEdited()) {
        return TessarineAPIResult::failure(Code::driveBusy,
                                           "Finish editing this drive before creating a new image.");
    }

    if (words.size() == 1) {
        host_->insertBlankVirtualDisk(n);
        return TessarineAPIResult::success("New image created for drive " + std::to_string(n) + ".\r\n");
    }

    // The words after the number are joined into one path. Unlike the paths of insert and write,
    // it goes through serverFileURL before use.
    const std::filesystem::path location =
        TessarineAPI::serverFileURL(TessarineAPI::joinWords(words.subspan(1)));
    // Only a successful lookup that finds something answers here. A lookup that fails, for
    // instance because a folder may not be searched, falls through to the folder creation and the
    // exclusive open below, which report their own failures.
    std::error_code statusError;
    // A dangling link counts as taken: creating through it would make a file somewhere else.
    if (std::filesystem::symlink_status(location, statusError).type() !=
            std::filesystem::file_type::not_found &&
        !statusError) {
        return TessarineAPIResult::failure(Code::fileUnusable, "File already exists");
    }

    const std::filesystem::path folder = location.parent_path();
    // A bare file name has an empty parent path, and create_directories would report an error for
    // that.
    if (!folder.empty()) {
        std::error_code folderError;
        std::filesystem::create_directories(folder, folderError);
        // The error code is tested, not the return value: create_directories also returns false
        // when the folder already exists, which is fine here.
        if (folderError) {
            return TessarineAPIResult::failure(
                Code::fileUnusable, "The folder \"" + folder.string() + "\" couldn't be created (" +
                                        systemReason(folderError.value()) + ").");
        }
    }

    // Exclusive creation: never truncates or follows into something that appeared meanwhile.
    const int descriptor =
        ::open(location.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A name that was free at the check above but has been taken since also ends here, because
    // O_EXCL makes the open fail.
    if (descriptor < 0) {
        return TessarineAPIResult::failure(Code::fileUnusable, "Unable to create file");
    }
    ::close(descriptor);

    // The insertion runs at once and reports failure by throwing, so this command answers
    // directly, where insert waits for a callback.
    try {
        host_->insertVirtualDisk(n, location.string());
    } catch (const std::exception& error) {
        return TessarineAPIResult::failure(Code::fileUnusable, describe(error));
    }
    return TessarineAPIResult::success("New disk image created for drive " + std::to_string(n) + ".\r\n");
}

// Needs a drive and a sector; further words are ignored. Bad numbers are refused before the drive
// is looked up, so they get the syntax answer even when the drive is not loaded.
TessarineAPIResult TextCommandInterpreter::diskDump(TessarineAPIWords words) {
    if (words.size() < 2) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "ts disk dump requires a drive # and sector # as arguments");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(words[0]);
    // The accepted range is uneven at its ends: sector 2^55 - 1 starts at byte 2^63 - 256 and
    // fits, 2^55 would start at 2^63 and does not, while -2^55 gives exactly -2^63, the smallest
    // value that fits.
    const auto sector = TessarineAPI::parseDecimalInteger(words[1]);
    // A sector whose byte address would not fit is refused rather than wrapped.
    if (!driveNumber || !sector || *sector >= dumpableSectorLimit || *sector < -dumpableSectorLimit) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error: non numeric drive # or sector #");
    }
    const auto drive = host_->firstDrive(*driveNumber);
    if (!drive) {
        return driveNotLoaded(*driveNumber);
    }
    // The status is not consulted: a sector the drive cannot deliver dumps as zeros.
    const auto read = drive->readSector(*sector, false);
    // The second argument is the byte address of the sector's first byte: with 256-byte sectors,
    // sector 3 starts at 768. The range check above keeps this product from overflowing.
    return TessarineAPIResult::success(TessarineAPI::hexDump(read.bytes, *sector * VirtualDrive::sectorSize));
}

TessarineAPIResult TextCommandInterpreter::diskEject(TessarineAPIWords words) {
    if (words.size() != 1) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error");
    }
    const std::string& word = words.front();
    // Tested before the number is parsed, since "all" is not a number and would be refused as one.
    if (lowercased(word) == "all") {
        // The host makes the editing check for the whole table itself, so either every drive goes
        // or none does.
        if (!host_->ejectAllVirtualDisks()) {
            return TessarineAPIResult::failure(Code::driveBusy,
                                               "Finish disk editing before ejecting all drives.");
        }
        return TessarineAPIResult::success("Ejected all disks.\r\n");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(word);
    if (!driveNumber) {
        return invalidDriveNumber(word);
    }
    const auto drive = host_->firstDrive(*driveNumber);
    if (!drive) {
        return driveNotLoaded(*driveNumber);
    }
    if (drive->isBeingEdited()) {
        return TessarineAPIResult::failure(Code::driveBusy, "Finish editing this drive before ejecting it.");
    }
    // This call returns no result, so the checks above are what the success reply rests on.
    host_->ejectVirtualDisk(*driveNumber);
    return TessarineAPIResult::success("Disk ejected from drive " + std::to_string(*driveNumber) + ".\r\n");
}

TessarineAPIResult TextCommandInterpreter::diskInsert(TessarineAPIWords words) {
    if (words.size() < 2) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(words.front());
    if (!driveNumber) {
        return invalidDriveNumber(words.front());
    }
    // The path is used as typed: no "~" and no URL forms; relative to the working folder.
    std::string path = TessarineAPI::joinWords(words.subspan(1));
    // The image is read off the engine's thread; the answer comes once the drive is in place.
    return TessarineAPIResult::later([this, n = *driveNumber, path = std::move(path)](auto answer) {
        // The callback may run after this function has returned, so it holds the number and the
        // answer function by value. Whatever error the load reports is answered with the driveBusy
        // code; the error's own text gives the reason.
        host_->loadVirtualDisk(n, path, [n, answer](const std::optional<FileError>& error) {
            answer(
                error ? TessarineAPIResult::failure(Code::driveBusy, describe(*error))
                      : TessarineAPIResult::success("Disk inserted in drive " + std::to_string(n) + ".\r\n"));
        });
    });
}

TessarineAPIResult TextCommandInterpreter::diskReload(TessarineAPIWords words) {
    if (words.size() != 1) {
        return TessarineAPIResult::failure(Code::syntax,
                                           "ts disk reload requires a drive # or 'all' as an argument");
    }
    const std::string& word = words.front();
    if (lowercased(word) == "all") {
        // A drive being edited keeps its image: the drive does not reload while it is leased. The
        // answer comes when every drive has been read again.
        return TessarineAPIResult::later([this, drives = host_->virtualDrives()](auto answer) {
            // The drives were captured as a copy of the table, so the count stays right and the
            // drives stay alive if the table changes meanwhile. The counter is shared because each
            // callback gets its own copy of finishOne. It starts at the full count before any
            // reload begins, since a reload may finish at once.
            auto remaining = std::make_shared<std::size_t>(drives.size());
            const auto finishOne = [remaining, answer] {
                // With three drives the counter goes 3, 2, 1, 0, and only the third completion
                // answers, whichever drive that is.
                if (--*remaining == 0) {
                    answer(TessarineAPIResult::success("All disks reloaded.\r\n"));
                }
            };
            // With an empty table no callback would ever run, so the answer has to be given here;
            // the loop below then does nothing.
            if (drives.empty()) {
                answer(TessarineAPIResult::success("All disks reloaded.\r\n"));
            }
            for (const auto& drive : drives) {
                host_->reloadVirtualDrive(drive, finishOne);
            }
        });
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(word);
    if (!driveNumber) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error: non numeric drive #");
    }
    const auto drive = host_->firstDrive(*driveNumber);
    if (!drive) {
        return driveNotLoaded(*driveNumber);
    }
    // A single drive being edited is refused outright, while "all" passes over this check and
    // still answers with success.
    if (drive->isBeingEdited()) {
        return TessarineAPIResult::failure(Code::driveBusy, "Finish editing this drive before reloading it.");
    }
    // A file that cannot be read leaves the guest's image as it was and is logged; the answer
    // does not depend on it, and comes once the file has been read.
    return TessarineAPIResult::later([this, drive, n = *driveNumber](auto answer) {
        host_->reloadVirtualDrive(drive, [n, answer] {
            answer(TessarineAPIResult::success("Disk in drive #" + std::to_string(n) + " reloaded.\r\n"));
        });
    });
}

// Stores a free-form parameter that diskShow lists under "User params". The words from the third
// on are joined into the value, so a value may consist of several words.
TessarineAPIResult TextCommandInterpreter::diskSet(TessarineAPIWords words) {
    if (words.size() < 3) {
        return TessarineAPIResult::failure(Code::syntax, "ts disk set requires 3 arguments.");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(words.front());
    if (!driveNumber) {
        return invalidDriveNumber(words.front());
    }
    if (!host_->firstDrive(*driveNumber)) {
        return driveNotLoaded(*driveNumber);
    }
    const std::string& name = words[1];
    const std::string value = TessarineAPI::joinWords(words.subspan(2));
    // Parameters are filed under the drive number, not in the drive object. The first one for a
    // number creates its map, and setting the same name again replaces the value.
    virtualDriveParameters_[*driveNumber][name] = value;
    return TessarineAPIResult::success("Param '" + name + "' set for disk " + std::to_string(*driveNumber) +
                                       ".\r\n");
}

TessarineAPIResult TextCommandInterpreter::diskShow(TessarineAPIWords words) {
    if (words.empty()) {
        // A copy, so that sorting leaves the host's own table alone; its order decides which drive
        // firstDrive finds.
        auto drives = host_->virtualDrives();
        // The stable sort keeps drives that share a number in table order, so the one the other
        // commands act on is listed first.
        std::stable_sort(drives.begin(), drives.end(),
                         [](const auto& a, const auto& b) { return a->driveNumber() < b->driveNumber(); });
        std::string text = "\r\nCurrent Tessarine disks:\r\n\r\n";
        for (const auto& drive : drives) {
            char label[32];
            // The number is left-justified in three places to line up the paths: drive 1 gives
            // "X1" and three blanks, drive 12 gives "X12" and two. Even the longest 64-bit number
            // fits in the 32 bytes.
            std::snprintf(label, sizeof label, "X%-3lld ", static_cast<long long>(drive->driveNumber()));
            text += label + TessarineAPI::shortenedPath(drive->imagePath()) + "\r\n";
        }
        return TessarineAPIResult::success(text);
    }

    const auto driveNumber = TessarineAPI::parseDriveNumber(words.front());
    if (!driveNumber) {
        return invalidDriveNumber(words.front());
    }
    const auto drive = host_->firstDrive(*driveNumber);
    if (!drive) {
        return driveNotLoaded(*driveNumber);
    }
    const std::string path = drive->imagePath();
    std::string text = "Details for disk in drive #" + std::to_string(*driveNumber) + ":\r\n\r\n";
    text += TessarineAPI::shortenedPath(path) + "\r\n\r\n";
    text += "System params:\r\n";
    text += "path: " + path + "\r\n";
    text += "User params:\r\n";
    const auto& parameters = virtualDriveParameters_;
    // Looked up with find because operator[] would add an empty entry for each drive merely shown.
    // The heading above is printed even when there are no parameters.
    if (auto found = parameters.find(*driveNumber); found != parameters.end() && !found->second.empty()) {
        std::vector<std::string> entries;
        for (const auto& [name, value] : found->second) {
            entries.push_back(name + ": " + value);
        }
        text += TessarineAPI::columnLayout(entries, 80) + "\r\n";
    }
    return TessarineAPIResult::success(text);
}

// Saves the drive's image to the typed path or, without one, back to its own file. The closure
// holds the drive itself, so the image stays alive until the save starts even if the drive is
// ejected first.
TessarineAPIResult TextCommandInterpreter::diskWrite(TessarineAPIWords words) {
    if (words.empty()) {
        return TessarineAPIResult::failure(Code::syntax, "Syntax error");
    }
    const auto driveNumber = TessarineAPI::parseDriveNumber(words.front());
    if (!driveNumber) {
        return TessarineAPIResult::failure(Code::invalidDriveNumber, "Invalid drive number.");
    }
    const auto drive = host_->firstDrive(*driveNumber);
    if (!drive) {
        return driveNotLoaded(*driveNumber);
    }
    // A typed path is used as it stands, like the path of "ts disk insert".
    std::optional<std::string> path;
    if (words.size() > 1) {
        path = TessarineAPI::joinWords(words.subspan(1));
    }
    // The image is written off the engine's thread; the answer comes once it is on the disk.
    return TessarineAPIResult::later([this, drive, n = std::to_string(*driveNumber), path](auto answer) {
        host_->saveVirtualDrive(drive, path, [n, path, answer](const std::optional<FileError>& error) {
            if (error) {
                answer(TessarineAPIResult::failure(Code::fileUnusable, describe(*error)));
                return;
            }
            // The same optional that chose the target chooses the wording, so the reply names the
            // path only when one was typed.
            answer(TessarineAPIResult::success(path ? "Wrote disk #" + n + " to '" + *path + "'\r\n"
                                                    : "Wrote disk #" + n + " to source image.\r\n"));
        });
    });
}
