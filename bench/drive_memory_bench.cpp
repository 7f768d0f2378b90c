// Memory per served disk: two drives on 512 MiB images (sparse files of zeros under /tmp), as
// the host holds them. Prints, per step, the resident memory the step added as a multiple of
// one image, the peak of resident memory during the step, and the step's wall time:
// loading a drive, 4,096 guest writes to it, the "changed" test, a second drive, and an editor
// lease on the first drive (the editor's working copy) while it is held.
//
//   drive_memory_bench [MiB per image]   (default 512)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "Model/Drives/VirtualDrive.h"

namespace {

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double imageMiB = 512;

void step(const char* name, const std::function<void()>& work) {
    const long before = statusKiB("VmRSS");
    resetPeak();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double added = static_cast<double>(statusKiB("VmRSS") - before) / 1024.0;
    const double peak = static_cast<double>(statusKiB("VmHWM") - before) / 1024.0;
    std::printf("%-26s %8.3f s  added %7.1f MiB (%.3fx image)  peak +%7.1f MiB (%.3fx)\n", name, seconds,
                added, added / imageMiB, peak, peak / imageMiB);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 512;
    if (mib <= 0 || mib > 512) {
        std::fprintf(stderr, "usage: drive_memory_bench [MiB per image, 1-512]\n");
        return 2;
    }
    imageMiB = static_cast<double>(mib);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tessarine-drive-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "first.dsk").string();
    const std::string second = (folder / "second.dsk").string();
    for (const std::string& path : {first, second}) {
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(mib) * 1024 * 1024);
    }
    std::printf("images: %ld MiB each; resident at start %.1f MiB\n", mib,
                static_cast<double>(statusKiB("VmRSS")) / 1024.0);

    std::unique_ptr<VirtualDrive> one;
    std::unique_ptr<VirtualDrive> two;
    step("load drive 0", [&] { one = std::make_unique<VirtualDrive>(0, first); });
    const VirtualDrive::Bytes sector(256, 0x5A);
    step("4,096 guest writes", [&] {
        for (std::int64_t lsn = 0; lsn < 4096; ++lsn) {
            one->writeSector(lsn * 61, sector, false);
        }
    });
    bool changed = false;
    step("changed test", [&] { changed = one->recoverySnapshotIfChanged().has_value(); });
    step("load drive 1", [&] { two = std::make_unique<VirtualDrive>(1, second); });
    {
        std::optional<VirtualDrive::EditorLease> lease;
        step("editor lease on drive 0", [&] { lease = one->beginEditorLease(); });
        one->finishEditorLease(lease->token, std::nullopt);
    }
    std::printf("drive 0 changed: %s; resident with two drives %.1f MiB (%.3fx one image each)\n",
                changed ? "yes" : "no", static_cast<double>(statusKiB("VmRSS")) / 1024.0,
                static_cast<double>(statusKiB("VmRSS")) / 1024.0 / 2 / imageMiB);
    std::filesystem::remove_all(folder);
    return 0;
}
