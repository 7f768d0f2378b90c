#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An open host file of the remote file manager. It owns its descriptor: moving hands it on,
// destroying or closing the handle closes the file. Reads and writes name their offset, so the
// descriptor's own position never matters.
class RFMFileHandle {
  public:
    enum class Access { readOnly, readWrite };

    // Opens an existing regular file. A link as the last component, a folder, a device or a pipe
    // is refused. Nothing when the file cannot be opened.
    static std::optional<RFMFileHandle> open(const std::string& path, Access access);
    // Creates a new, empty regular file and opens it for reading and writing; fails when any item
    // of that name exists already.
    static std::optional<RFMFileHandle> create(const std::string& path);

    RFMFileHandle(RFMFileHandle&& other) noexcept;
    RFMFileHandle& operator=(RFMFileHandle&& other) noexcept;
    RFMFileHandle(const RFMFileHandle&) = delete;
    RFMFileHandle& operator=(const RFMFileHandle&) = delete;
    ~RFMFileHandle();

    int fileDescriptor() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Reads up to maximum bytes at the offset (fewer only at the end of the file).
    bool read(std::int64_t offset, std::size_t maximum, std::vector<std::uint8_t>& out) const;
    // Writes all bytes at the offset.
    bool write(std::int64_t offset, const std::vector<std::uint8_t>& bytes) const;
    // Flushes the file's data to the disk.
    bool synchronize() const;
    // The file's current size.
    std::optional<std::int64_t> size() const;

  private:
    explicit RFMFileHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};
