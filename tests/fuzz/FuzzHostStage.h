#pragma once

// What the engine's fuzz targets share: two drive images in the workspace (made once per
// process), a host on the fake ports with both mounted, and a guard that runs one input inside a
// folder of the workspace and returns to the starting folder afterwards.

#include "HostTestSupport.h"

#include <string>

namespace fuzzsupport {

class FuzzHostStage {
  public:
    // The process's stage; `home` (a folder of the workspace) becomes $HOME on first use.
    static const FuzzHostStage& shared(const std::string& home);

    // Drive 0: 161,280 bytes (HDB-DOS sized); drive 1: 16 sectors. Byte i is hostDriveByte(i).
    std::string drive0;
    std::string drive1;

    // Mounts both drives on the fixture's host.
    void mountDrives(HostFixture& fixture) const;

    // Makes the folder of the workspace the current folder until the guard goes away.
    class InFolder {
      public:
        InFolder(const FuzzHostStage& stage, const std::string& folder);
        ~InFolder();
        InFolder(const InFolder&) = delete;
        InFolder& operator=(const InFolder&) = delete;

      private:
        const FuzzHostStage& stage_;
    };

  private:
    explicit FuzzHostStage(const std::string& home);
    std::string startFolder_;
};

} // namespace fuzzsupport
