/*
 * Ties a uniquely named folder to the lifetime of one object: the constructor creates it and the
 * destructor deletes it. The helpers take paths relative to that folder and join them to it
 * through operator/, to make folders, files and links or to read bytes back. A file's parent
 * folder has to exist before writeFile is called.
 */
#pragma once

// A real temporary folder that plays the remote file manager's root in tests, removed with
// everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

class RFMTemporaryRoot {
  public:
    RFMTemporaryRoot() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/rfm-test-XXXXXX";
        // mkdtemp replaces the Xs in place, so it needs a writable, NUL-terminated copy of the
        // pattern.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // A null result makes the canonical call below throw, as its fallback path should not
        // exist, so a test does not run without its folder.
        char* made = ::mkdtemp(buffer.data());
        // The real path, so that comparisons with resolved paths hold even when TMPDIR is a link.
        path_ = std::filesystem::canonical(made ? made : "/nonexistent").string();
    }
    ~RFMTemporaryRoot() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RFMTemporaryRoot(const RFMTemporaryRoot&) = delete;
    RFMTemporaryRoot& operator=(const RFMTemporaryRoot&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // The mode is set by a separate chmod because the umask would otherwise cut it down. It
    // applies to the last folder of the path; parents created on the way keep their default mode.
    void makeFolder(const std::string& relative, unsigned permissions = 0755) const {
        std::filesystem::create_directories(*this / relative);
        ::chmod((*this / relative).c_str(), permissions);
    }
    void writeFile(const std::string& relative, const std::vector<unsigned char>& bytes,
                   unsigned permissions = 0644) const {
        // The file is written and closed before chmod, so a read-only mode can be asked for
        // without blocking the write.
        std::ofstream out(*this / relative, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        ::chmod((*this / relative).c_str(), permissions);
    }
    void writeFile(const std::string& relative, const std::string& text, unsigned permissions = 0644) const {
        writeFile(relative, std::vector<unsigned char>(text.begin(), text.end()), permissions);
    }
    std::vector<unsigned char> readFile(const std::string& relative) const {
        std::ifstream in(*this / relative, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>());
    }
    // The target is stored as written: a relative one resolves from the link's own folder, and it
    // need not exist.
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, *this / relative);
    }

  private:
    std::string path_;
};
