// Fuzz target: the disk editor's backend (whole-volume validation, discovery, inspection,
// listing, reading, module identification and edits) on arbitrary image bytes.
//
// Each input is written as a working image. Its volumes are discovered and each is extracted to
// a volume file; the input itself is also taken as a volume file. Every volume file is inspected,
// every directory listed, every file read and identified, and then a few edits are made (import,
// make a directory, rename, metadata, move, delete). Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation, and no exception escapes the
//   backend (each failure is one error object);
// - an edit that fails leaves the volume file holding exactly the bytes it held before;
// - a volume file an edit succeeded on still validates;
// - an imported file reads back byte for byte, also after it was renamed and moved.

#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "FuzzWorkspace.h"

#include <QFile>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <set>

using Backend = YarrowDiskImageEditorBackend;
using fuzzsupport::FuzzWorkspace;

namespace {

// Bounds of the walk: they keep one input fast, they are not limits of the backend.
constexpr int kMaxEntries = 64;
constexpr int kMaxDepth = 6;

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "editor backend invariant violated: %s\n", what);
    std::abort();
}

QByteArray contents(const QUrl& url) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        violated("a volume file cannot be read back");
    return file.readAll();
}

struct Walk {
    QUrl volume;
    int entries = 0;
    std::set<QString> seen;
};

void walk(Walk& state, const QString& directory, int depth) {
    if (depth > kMaxDepth || !state.seen.insert(directory).second)
        return;
    const auto listing = Backend::listDirectory(directory, state.volume);
    if (!listing)
        return;
    for (const QVariant& item : *listing) {
        if (++state.entries > kMaxEntries)
            return;
        const QVariantMap entry = item.toMap();
        const QString path = entry.value("path").toString();
        if (entry.value("is_directory").toBool()) {
            walk(state, path, depth + 1);
        } else {
            Backend::readFile(path, state.volume);
            Backend::identifyFile(path, state.volume);
        }
    }
}

// Runs one edit; a failure must leave the file as it was, a success must leave a valid volume.
template <typename Edit> bool edit(const QUrl& volume, Edit change) {
    const QByteArray before = contents(volume);
    YarrowDiskImageEditorError error;
    if (change(&error)) {
        if (!Backend::inspectImageAtURL(volume))
            violated("an edit that succeeded left a volume that does not validate");
        return true;
    }
    if (contents(volume) != before)
        violated("an edit that failed changed the volume file");
    return false;
}

// The imported file reads back as it was written, wherever the edits put it.
void checkReadsBack(const QUrl& volume, const QString& path, const QByteArray& data) {
    const auto read = Backend::readFile(path, volume);
    if (!read || *read != data)
        violated("an imported file does not read back as it was written");
}

void examine(const QUrl& volume) {
    if (!Backend::inspectImageAtURL(volume))
        return;
    Walk state;
    state.volume = volume;
    walk(state, QString(), 0);

    QByteArray data(3000, 0);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 256);
    const bool imported = edit(volume, [&](auto* e) {
        return Backend::importData(data, "FUZZ.DAT", QString(), volume, 2, false, true, e);
    });
    if (imported)
        checkReadsBack(volume, "FUZZ.DAT", data);
    edit(volume, [&](auto* e) { return Backend::makeDirectory("FuzzDir", QString(), volume, e); });
    const bool renamed =
        edit(volume, [&](auto* e) { return Backend::renameEntry("FUZZ.DAT", "OTHER.DAT", volume, e); });
    if (imported && renamed)
        checkReadsBack(volume, "OTHER.DAT", data);
    edit(volume, [&](auto* e) { return Backend::setOS9MetadataForPath("OTHER.DAT", volume, 1, 2, 0x1B, e); });
    const bool moved = edit(
        volume, [&](auto* e) { return Backend::moveFiles({QString("OTHER.DAT")}, "FuzzDir", volume, e); });
    if (imported && renamed && moved)
        checkReadsBack(volume, "FuzzDir/OTHER.DAT", data);
    edit(volume, [&](auto* e) { return Backend::deleteEntry("FuzzDir/OTHER.DAT", false, volume, e); });
    edit(volume, [&](auto* e) { return Backend::deleteEntry("OTHER.DAT", false, volume, e); });
    edit(volume, [&](auto* e) { return Backend::deleteEntry("FuzzDir", true, volume, e); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzWorkspace& workspace = FuzzWorkspace::shared();
    workspace.writeFile("working.img", data, size);
    const QUrl working = QUrl::fromLocalFile(QString::fromStdString(workspace.file("working.img")));
    const QUrl volume = QUrl::fromLocalFile(QString::fromStdString(workspace.file("volume.img")));

    if (const auto volumes = Backend::discoverVolumesAtURL(working)) {
        for (const QVariant& item : *volumes) {
            const QString id = item.toMap().value("id").toString();
            QFile::remove(volume.toLocalFile());
            if (!Backend::extractVolume(id, working, volume))
                continue;
            examine(volume);
            Backend::replaceVolume(id, working, volume);
        }
    }
    // The input as a volume file of its own (a Disk BASIC disk may carry supplementary tracks).
    examine(working);
    return 0;
}
