#pragma once

// Shared pieces of the edit tests: a fixed local clock, small volumes with a known layout, and
// calls of the backend that report the sentence they fail with.

#include "Bridge/BackendClock.h"
#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "VolumeTestSupport.h"

#include <QByteArray>

#include <span>
#include <stdexcept>

namespace volumes {

using Backend = YarrowDiskImageEditorBackend;

// 17 May 2024, 13:45 local time.
inline yarrow::LocalDateTime fixedNow() {
    return yarrow::LocalDateTime{2024, 5, 17, 13, 45};
}

inline QByteArray asData(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// `count` bytes that differ from sector to sector, so misplaced sectors show.
inline Bytes pattern(size_t count, uint8_t seed = 1) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = uint8_t(seed + i * 7 + i / 256);
    return bytes;
}

inline uint32_t big(std::span<const uint8_t> bytes, size_t offset, unsigned width) {
    if (offset > bytes.size() || width > bytes.size() - offset)
        throw std::out_of_range("big");
    uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

// An OS-9 volume of 630 sectors with the given cluster size:
//   root: CMDS/ (shell), SYS/ (readme, empty), readme, notes
inline Bytes sampleOs9(uint16_t clusterSectors = 1) {
    Os9Builder b(630, clusterSectors);
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    b.addFile(cmds, "shell", pattern(600, 3));
    const uint32_t sys = b.addDirectory(b.root(), "SYS");
    b.addFile(sys, "readme", pattern(40, 5));
    b.addDirectory(b.root(), "EMPTY");
    b.addFile(b.root(), "readme", pattern(300, 7));
    b.addFile(b.root(), "notes", pattern(100, 9));
    return b.bytes();
}

// A Disk BASIC disk with HELLO.BAS and README.TXT.
inline Bytes sampleDecb(unsigned supplementaryTracks = 0) {
    DecbBuilder d(supplementaryTracks);
    d.addFile("HELLO", "BAS", pattern(500, 11), 0, 255);
    d.addFile("README", "TXT", pattern(3000, 13), 3, 255);
    return d.bytes();
}

// A test whose direct edits are dated by the fixed clock.
class EditTest : public VolumeFilesTest {
  protected:
    yarrow::ScopedLocalClock clock{fixedNow};

    // The sentence the edit fails with (the empty text when it succeeds).
    template <typename Edit> QString refusal(Edit&& edit) {
        YarrowDiskImageEditorError error;
        const bool done = edit(&error);
        EXPECT_FALSE(done) << "expected a refusal";
        return error.localizedDescription;
    }
    // Runs an edit that must succeed.
    template <typename Edit> void succeed(Edit&& edit) {
        YarrowDiskImageEditorError error;
        const bool done = edit(&error);
        EXPECT_TRUE(done) << error.localizedDescription.toStdString();
    }
    // The volume file validates and lists the directory.
    QVariantMap entryNamed(const QUrl& volume, const QString& directory, const QString& name) {
        YarrowDiskImageEditorError error;
        const auto entries = Backend::listDirectory(directory, volume, &error);
        EXPECT_TRUE(entries.has_value()) << error.localizedDescription.toStdString();
        for (const QVariant& item : entries.value_or(QVariantList()))
            if (item.toMap()["name"].toString() == name)
                return item.toMap();
        return QVariantMap();
    }
    QStringList names(const QUrl& volume, const QString& directory) {
        QStringList found;
        for (const QVariant& item : Backend::listDirectory(directory, volume).value_or(QVariantList()))
            found.append(item.toMap()["name"].toString());
        return found;
    }
};

} // namespace volumes
