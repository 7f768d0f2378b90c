/*
 * Writes two drive images into the fuzz workspace, points HOME at a folder there and remembers the
 * folder the process started in. The single stage is built by the first call to shared, so the
 * home argument of a later call has no effect. Mounting uses the stored image paths, and the
 * folder guard changes back to the remembered folder when it is destroyed.
 */
#include "FuzzHostStage.h"

#include "FuzzWorkspace.h"
#include "HostSendSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace fuzzsupport {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::abort();
}

} // namespace

const FuzzHostStage& FuzzHostStage::shared(const std::string& home) {
    static const FuzzHostStage stage(home);
    return stage;
}

FuzzHostStage::FuzzHostStage(const std::string& home) {
    const FuzzWorkspace& workspace = FuzzWorkspace::shared();
    std::vector<unsigned char> disk(VirtualDrive::hdbDOSImageSize);
    for (std::size_t i = 0; i < disk.size(); ++i)
        disk[i] = hostDriveByte(i);
    workspace.writeFile("drive0.dsk", disk.data(), disk.size());
    // Shrinking keeps the first 16 * 256 = 4,096 bytes, so drive 1 holds the same bytes as the
    // start of drive 0.
    disk.resize(16 * 256);
    workspace.writeFile("drive1.dsk", disk.data(), disk.size());
    drive0 = workspace.file("drive0.dsk");
    drive1 = workspace.file("drive1.dsk");
    char* current = ::getcwd(nullptr, 0);
    startFolder_ = current ? current : "/";
    std::free(current);
    workspace.resetFolder(home);
    setenv("HOME", workspace.file(home).c_str(), 1);
}

void FuzzHostStage::mountDrives(HostFixture& fixture) const {
    fixture.host->insertVirtualDisk(0, drive0);
    fixture.host->insertVirtualDisk(1, drive1);
}

FuzzHostStage::InFolder::InFolder(const FuzzHostStage& stage, const std::string& folder) : stage_(stage) {
    const std::string path = FuzzWorkspace::shared().file(folder);
    if (::chdir(path.c_str()) != 0)
        fail("chdir " + path);
}

FuzzHostStage::InFolder::~InFolder() {
    // libFuzzer's own relative paths hold again once the input is done.
    if (::chdir(stage_.startFolder_.c_str()) != 0)
        fail("chdir " + stage_.startFolder_);
}

} // namespace fuzzsupport
