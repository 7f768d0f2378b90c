#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/RFM/RFMFileAttributes.h"
#include "Model/RFM/RFMFileHandle.h"
#include "common/Clock.h"

// One path that the guest opened through the remote file manager: a host file (with its open
// handle) or a host folder (with its synthesized listing). The descriptor owns its file handle:
// replacing or destroying the descriptor closes the file.
class RFMPathDescriptor {
  public:
    using Bytes = std::vector<std::uint8_t>;
    // Whether the process may access a path in the given access(2) mode (R_OK, W_OK). Tests
    // replace it because a test run as root is granted everything.
    using AccessCheck = std::function<bool(const std::string& path, int accessMode)>;
    static AccessCheck systemAccessCheck();

    std::int64_t processID = 0;
    std::int64_t parentProcessID = 0;
    std::int64_t pathNumber = 0;
    std::int64_t pathDescriptorAddress = 0; // no frame carries it
    std::int64_t mode = 0;
    std::int64_t filePosition = 0;
    std::string pathname;
    std::optional<RFMFileHandle> localFile;
    Bytes fileContents;
    RFMFileAttributes attributes;

    // Opens pathname below the root folder (directory mode when the mode says so) and returns
    // the status byte for the guest. The path must stay inside the root both by its text and
    // with symbolic links followed.
    std::uint8_t openLocalFile(const std::string& rootPath, bool shouldCreate,
                               const AccessCheck& access = systemAccessCheck());

    // The size of the open file, or of the listing of a folder.
    std::int64_t byteCount() const;

    // Reads up to maximumCount bytes at filePosition and advances it.
    std::pair<std::uint8_t, Bytes> readFromFile(std::int64_t maximumCount);
    // Reads as readFromFile, but stops after the first line end, which is delivered as 0x0D.
    std::pair<std::uint8_t, Bytes> readLineFromFile(std::int64_t maximumCount);
    // Writes at filePosition and flushes to the disk. With translateCR a 0x0D is written as
    // 0x0A and ends the data; a 0xFF ends it without being written.
    std::uint8_t writeToFile(const Bytes& data, bool translateCR);

    // The first count bytes of the OS-9 file-descriptor sector of this path.
    Bytes synthesizeFD(int count, const common::Clock& clock) const;
    // The attribute byte of that sector.
    std::uint8_t attributeByte() const;

    // Collapses runs of dots: in an absolute path a component of k dots removes k - 1 components
    // (never the first); in a relative one it becomes k - 1 ".." components.
    static std::string expandMultiDots(const std::string& path);
    // A 32-byte OS-9 directory entry: 29 name bytes (bit 7 on the last), 3 LSN bytes.
    static Bytes makeOS9DirEntry(const std::string& name, std::int64_t lsn);

  private:
    std::uint8_t openDirectory(const std::string& standardized, const std::string& standardizedRoot,
                               const std::string& realPath);
    std::uint8_t openFile(const std::string& realPath, bool shouldCreate, const AccessCheck& access);
};
