// The disk editor backend on a large OS-9 volume: a 512 MiB volume of about 4,000 files is
// generated into a private folder under /tmp, then each backend step runs once and prints its
// wall time, the process's CPU time and its peak memory during that step (the peak is reset
// before each step). Run: editor_backend_bench [folder] (default: a new folder under /tmp, removed after).
#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "VolumeBuilders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

constexpr uint32_t kTotalSectors = 2097152; // 512 MiB
constexpr uint16_t kClusterSectors = 8;     // keeps the bitmap within its 16-bit length field
constexpr int kFolders = 30;                // the root holds 32 entries
constexpr int kFilesPerFolder = 132;

// Resets the peak resident size of this process, so the next reading covers one step only.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void generate(const QString& path) {
    volumes::Os9Builder builder(kTotalSectors, kClusterSectors, "Bench Volume");
    std::mt19937 random(26);
    std::uniform_int_distribution<size_t> size(1024, 240 * 1024);
    for (int folder = 0; folder < kFolders; ++folder) {
        const uint32_t directory =
            builder.addDirectory(builder.root(), "DIR" + std::to_string(folder), uint16_t(24));
        for (int file = 0; file < kFilesPerFolder; ++file) {
            volumes::Bytes content(size(random), uint8_t(file));
            builder.addFile(directory, "FILE" + std::to_string(file) + ".BIN", content);
        }
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(builder.bytes().data()), qint64(builder.bytes().size())) !=
            qint64(builder.bytes().size()))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
}

YarrowDiskImageEditorError lastError;

// The process's CPU time (user and system), which a machine shared with other work changes less
// than the wall time.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void step(const char* name, const std::function<bool()>& work) {
    resetPeak();
    const double cpuBefore = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-22s %8.3f s  cpu %7.3f s  peak %6ld MiB\n", name, seconds, cpuSeconds() - cpuBefore,
                peakKiB() / 1024);
    if (!ok)
        std::printf("  failed: %s\n", qPrintable(lastError.localizedDescription));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary(QDir::tempPath() + "/tessarine-editor-bench-XXXXXX");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString working = folder + "/Working.dsk";
    const QString volumeFile = folder + "/Volume.dsk";
    const QString imported = folder + "/import.bin";
    generate(working);
    {
        QFile file(imported);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(16 * 1024 * 1024, 'i'));
    }
    const QUrl image = QUrl::fromLocalFile(working);
    const QUrl volume = QUrl::fromLocalFile(volumeFile);
    std::printf("volume: %d files in %d folders, %u MiB\n", kFolders * kFilesPerFolder, kFolders,
                kTotalSectors / 4096);

    YarrowDiskImageEditorError& error = lastError;
    QString volumeId;
    step("discover", [&] {
        const auto volumes = YarrowDiskImageEditorBackend::discoverVolumesAtURL(image, &error);
        if (volumes && !volumes->isEmpty())
            volumeId = volumes->first().toMap().value("id").toString();
        return volumes.has_value();
    });
    step("extract",
         [&] { return YarrowDiskImageEditorBackend::extractVolume(volumeId, image, volume, &error); });
    step("inspect",
         [&] { return YarrowDiskImageEditorBackend::inspectImageAtURL(volume, &error).has_value(); });
    step("list root",
         [&] { return YarrowDiskImageEditorBackend::listDirectory("", volume, &error).has_value(); });
    step("read 40 files", [&] {
        for (int i = 0; i < 40; ++i) {
            const QString path = QStringLiteral("DIR%1/FILE%2.BIN").arg(i % kFolders).arg(i);
            if (!YarrowDiskImageEditorBackend::readFile(path, volume, &error))
                return false;
        }
        return true;
    });
    QByteArray data;
    {
        QFile file(imported);
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
    }
    step("import 16 MiB", [&] {
        return YarrowDiskImageEditorBackend::importData(data, "BIG.BIN", "DIR0", volume, 2, false, false,
                                                        &error);
    });
    data.clear();
    step("list after import",
         [&] { return YarrowDiskImageEditorBackend::listDirectory("DIR0", volume, &error).has_value(); });
    step("rename", [&] {
        return YarrowDiskImageEditorBackend::renameEntry("DIR1/FILE1.BIN", "RENAMED", volume, &error);
    });
    step("list after rename",
         [&] { return YarrowDiskImageEditorBackend::listDirectory("DIR1", volume, &error).has_value(); });
    step("replace volume",
         [&] { return YarrowDiskImageEditorBackend::replaceVolume(volumeId, image, volume, &error); });
    step("list root again",
         [&] { return YarrowDiskImageEditorBackend::listDirectory("", volume, &error).has_value(); });
    return 0;
}
