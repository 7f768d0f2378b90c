#pragma once

// A private working folder for one fuzz process: made once with mkdtemp (mode 0700) under /dev/shm
// when the machine has it, else under $TMPDIR (or /tmp). It holds a file "pid" naming its process;
// a later process removes workspaces whose process is gone (libFuzzer exits without running
// destructors). Fuzz targets write each input there.

#include <string>
#include <vector>

namespace fuzzsupport {

class FuzzWorkspace {
  public:
    // The process's workspace (made on first use).
    static FuzzWorkspace& shared();

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Replaces the file's contents with the bytes (created when missing). Aborts on a host
    // failure: a harness that cannot write its input would report nothing useful.
    void writeFile(const std::string& name, const unsigned char* data, size_t size) const;
    // Empties a folder of the workspace, making it when missing.
    void resetFolder(const std::string& name) const;
    // The names in a folder of the workspace, sorted.
    std::vector<std::string> list(const std::string& name) const;

    ~FuzzWorkspace();

  private:
    FuzzWorkspace();
    std::string path_;
};

} // namespace fuzzsupport
