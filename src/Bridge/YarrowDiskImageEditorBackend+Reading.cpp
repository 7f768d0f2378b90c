// Reading a volume file without changing it: directory listings, file contents and the OS-9
// memory modules a file consists of.
#include "Bridge/YarrowDiskImageEditorBackend.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"
#include "Bridge/OpenPath.h"
#include "Bridge/PrivateFiles.h"
#include "Bridge/ValidationCache.h"
#include "disk/include/cocoerror.h"
#include "disk/include/decbpath.h"
#include "disk/include/os9module.h"
#include "disk/include/os9path.h"

#include <QStringList>

using namespace yarrow;

namespace {

// readEntry applies this before any buffer is allocated, and it keeps the uint32_t counts in
// readThroughLibrary in range.
constexpr uint64_t kLargestReadable = 16777216; // 16 MiB
constexpr int kReadMode = 1;

// A QVariant holding a null pointer, put in the map to say that a value does not apply, so the key
// is still present.
QVariant null() {
    return QVariant::fromValue(nullptr);
}

// The default covers type 3 and also any value outside 0 to 3.
QString decbTypeName(uint32_t fileType) {
    switch (fileType) {
    case 0:
        return QStringLiteral("BASIC program");
    case 1:
        return QStringLiteral("BASIC data");
    case 2:
        return QStringLiteral("Machine language");
    default:
        return QStringLiteral("Text");
    }
}

// The letters of the OS-9 attribute bits that are set: directory, shareable, owner read,
// write and execute, public read, write and execute.
QString attributeLetters(uint32_t attributes) {
    // The table's order is the order of the output, not that of the bit values. Attributes 11 (1 +
    // 2 + 8) give "r w pr", and 139 gives "d r w pr"; with no bit set the result is an empty
    // string.
    static const struct {
        uint32_t bit;
        const char* letters;
    } kLetters[] = {{128, "d"}, {64, "s"}, {1, "r"}, {2, "w"}, {4, "e"}, {8, "pr"}, {16, "pw"}, {32, "pe"}};
    QStringList set;
    for (const auto& letter : kLetters)
        if (attributes & letter.bit)
            set.append(QString::fromLatin1(letter.letters));
    return set.join(QLatin1Char(' '));
}

// Both branches fill the same keys, so a reader of the map can look up any of them without knowing
// the volume's format. A key added to one branch belongs in the other too.
QVariantMap entryDictionary(const Node& node, bool decb) {
    QVariantMap entry{
        {QStringLiteral("name"), text(node.name)},
        {QStringLiteral("path"), text(node.path)},
        {QStringLiteral("size"), QVariant::fromValue<quint64>(node.size)},
    };
    if (decb) {
        entry.insert(QStringLiteral("is_directory"), false);
        entry.insert(QStringLiteral("type"), decbTypeName(node.fileType));
        entry.insert(QStringLiteral("file_type"), QVariant::fromValue<quint32>(node.fileType));
        entry.insert(QStringLiteral("encoding"),
                     node.ascii != 0 ? QStringLiteral("ASCII") : QStringLiteral("Binary"));
        entry.insert(QStringLiteral("ascii"), node.ascii != 0);
        entry.insert(QStringLiteral("attributes"), QString());
        // Permissions and the modification date are null on Disk BASIC, while owner and group are
        // plain zeros.
        entry.insert(QStringLiteral("permissions"), null());
        entry.insert(QStringLiteral("owner"), QVariant::fromValue<quint32>(0));
        entry.insert(QStringLiteral("group"), QVariant::fromValue<quint32>(0));
        entry.insert(QStringLiteral("modified"), null());
    } else {
        entry.insert(QStringLiteral("is_directory"), node.directory);
        entry.insert(QStringLiteral("type"),
                     node.directory ? QStringLiteral("Folder") : QStringLiteral("OS-9 file"));
        entry.insert(QStringLiteral("file_type"), null());
        entry.insert(QStringLiteral("encoding"), QString());
        entry.insert(QStringLiteral("ascii"), false);
        entry.insert(QStringLiteral("attributes"), attributeLetters(node.attributes));
        // The directory bit is masked off, leaving 0 to 127, the range setOS9MetadataForPath
        // accepts. Attributes 191 are reported as 63, with the directory bit shown by is_directory
        // instead.
        entry.insert(QStringLiteral("permissions"), QVariant::fromValue<quint32>(node.attributes & 0x7F));
        entry.insert(QStringLiteral("owner"), QVariant::fromValue<quint32>(node.owner));
        entry.insert(QStringLiteral("group"), QVariant::fromValue<quint32>(node.group));
        entry.insert(QStringLiteral("modified"), node.modified ? QVariant(*node.modified) : null());
    }
    return entry;
}

// Reads the whole file through the disk library.
std::vector<uint8_t> readThroughLibrary(const QUrl& url, const Image& image, const Node& node) {
    OpenPath file(image.decb);
    file.open(url, node.path, kReadMode);
    // The buffer takes its size from the validated node, and the loop must fill it exactly; an
    // empty file skips the loop and returns no bytes.
    std::vector<uint8_t> bytes(node.size);
    uint64_t done = 0;
    while (done < node.size) {
        const uint32_t wanted = uint32_t(node.size - done);
        // The count is the request on the way in and the bytes read on the way out. For a file of
        // 300 bytes, a first read of 256 leaves 44 to ask for.
        uint32_t count = wanted;
        const cocodisk::error_code result =
            image.decb ? cocodisk::_decb_read(file.decbPath, bytes.data() + done, &count)
                       : cocodisk::_os9_read(file.os9Path, bytes.data() + done, &count);
        // An end-of-file result is accepted only if it came with bytes. A zero count fails even
        // without an error, since the file would be shorter than its node says and the loop could
        // not advance.
        if ((result != 0 && result != cocodisk::err::endOfFile) || count > wanted || count == 0)
            fail("The file could not be read completely.");
        done += count;
    }
    file.close();
    return bytes;
}

// The bytes of one file of a validated volume, as its allocation holds them, and read through
// the library where it can read the volume: the two must agree.
std::vector<uint8_t> readEntry(const QUrl& url, const Image& image, const std::string& path) {
    const Node& node = image.find(path);
    if (node.directory)
        fail("Choose a file to export or inspect.");
    // The size is checked before either copy of the content is made, because the file is read into
    // memory as a whole.
    if (node.size > kLargestReadable)
        fail("Export or inspect files no larger than 16 MiB.");
    // An OS-9 image can arrive here without its bytes. The node's sector list then tells which
    // parts of the volume file to load, cut to the file's size.
    std::vector<uint8_t> allocated =
        image.decb || !image.bytes.empty() ? image.content(node) : loadSectors(url, node.sectors, node.size);
    // The library reads single-sector clusters only; larger clusters are read from the allocation.
    if (!image.decb && image.allocationUnit > 256)
        return allocated;
    // Two independent routes to the same content: the sectors found by validation and the
    // library's own reading. A difference ends the operation rather than returning bytes that one
    // of them disputes.
    if (readThroughLibrary(url, image, node) != allocated)
        fail("The filesystem reader disagrees with the validated file allocation.");
    return allocated;
}

std::vector<uint8_t> fileBytes(const QString& path, const QUrl& imageURL) {
    // The shared pointer keeps the image alive for the whole read, since readEntry works with a
    // reference to one of its nodes.
    const std::shared_ptr<const Image> image = ValidationCache::volume(imageURL);
    return readEntry(imageURL, *image, imagePath(path, image->decb, false));
}

// How to recognise and measure one kind of module. The offsets count from the module's first byte,
// and `fieldWidth` is the width of both the size and the name offset.
struct ModuleKind {
    const char* name;
    uint8_t sync0, sync1;
    uint64_t headerBytes; // needed to read the header fields
    unsigned sizeOffset, nameOffset, fieldWidth;
    // The header plus the three CRC bytes: 9 + 3 = 12 for the 6809 and 48 + 3 = 51 for the 68K.
    uint64_t smallest;
};

// For a 6809 module, bytes 0 and 1 are 87 CD, bytes 2 and 3 hold the size, and bytes 4 and 5 the
// name offset, high byte first.
constexpr ModuleKind kOs9_6809{"OS-9/6809", 0x87, 0xCD, 9, 2, 4, 2, 12};
constexpr ModuleKind kOs9_68K{"OS-9/68K", 0x4A, 0xFC, 48, 4, 12, 4, 51};

// Needs `offset` to be no larger than the file, or the subtraction would wrap. The length is
// tested before the sync bytes, so a short tail yields nullptr instead of a read past the end.
const ModuleKind* moduleKindAt(const std::vector<uint8_t>& bytes, uint64_t offset) {
    const uint64_t remaining = bytes.size() - offset;
    for (const ModuleKind* kind : {&kOs9_6809, &kOs9_68K})
        if (remaining >= kind->headerBytes && bytes[offset] == kind->sync0 &&
            bytes[offset + 1] == kind->sync1)
            return kind;
    return nullptr;
}

// The module's name: printable ASCII, its last byte marked with bit 7, before the CRC.
std::string moduleName(const std::vector<uint8_t>& bytes, uint64_t module, uint64_t size,
                       uint64_t nameOffset) {
    std::string name;
    // The name "Shell" is stored as 53 68 65 6C EC: the last byte is 6C with bit 7 added, so
    // masking gives the letter and the bit ends the name.
    for (uint64_t position = nameOffset;; ++position) {
        // The limit keeps the scan out of the CRC. `size - 3` cannot wrap because moduleReport has
        // already checked the smallest size. A name may have up to 255 characters, the marked one
        // included.
        if (position >= size - 3 || name.size() >= 255)
            fail("The OS-9 module name is not terminated.");
        const uint8_t byte = bytes[module + position];
        const char c = char(byte & 0x7F);
        if (c < 32 || c > 126)
            fail("The OS-9 module name is invalid.");
        // The character is added before the end mark is tested, since the marked byte is itself
        // part of the name.
        name.push_back(c);
        if (byte & 0x80)
            return name;
    }
}

// Walks the file as modules laid end to end, each one's size giving the start of the next. The
// modules must fill the file exactly: leftover bytes that do not start a module end the operation,
// even after good modules.
QString moduleReport(const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        fail("The selected file is empty.");
    QStringList paragraphs;
    uint64_t offset = 0;
    while (offset < bytes.size()) {
        const ModuleKind* kind = moduleKindAt(bytes, offset);
        if (!kind)
            fail("The selected file does not contain a complete supported OS-9 module.");
        const uint64_t size = be(bytes, offset + kind->sizeOffset, kind->fieldWidth);
        const uint64_t nameOffset = be(bytes, offset + kind->nameOffset, kind->fieldWidth);
        // The order matters: the smallest size is checked first so that `size - 3` cannot wrap.
        // The size is compared with what is left of the file: in one of 100 bytes whose first
        // module takes 60, the second may claim at most 40.
        if (size < kind->smallest || size > bytes.size() - offset || nameOffset >= size - 3)
            fail("The OS-9 module has a truncated or invalid header.");
        const std::string name = moduleName(bytes, offset, size, nameOffset);
        unsigned char accumulator[3] = {0xFF, 0xFF, 0xFF};
        // A wrong CRC does not stop the report: the module is listed with "Mismatch" and the walk
        // goes on, because its size has already been checked.
        const bool valid = cocodisk::_os9_crc_compute(bytes.data() + offset, size, accumulator) == 1;
        // All values go into one arg() call, which replaces the markers in a single pass. A module
        // name may contain a percent sign, and with chained calls a name such as "%3" would be
        // taken for a marker.
        paragraphs.append(QStringLiteral("%1 module: %2\nOffset: %3 bytes\nSize: %4 bytes\nCRC: %5")
                              .arg(QString::fromLatin1(kind->name), text(name), QString::number(offset),
                                   QString::number(size),
                                   valid ? QStringLiteral("Valid") : QStringLiteral("Mismatch")));
        // The size is at least 12, so every round advances, and at most what is left, so the
        // offset never passes the end.
        offset += size;
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

std::optional<QVariantList> YarrowDiskImageEditorBackend::listDirectory(const QString& path,
                                                                        const QUrl& imageURL,
                                                                        YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        // This pointer must outlive `image` and `directory`, which refer to what it holds.
        const std::shared_ptr<const Image> kept = ValidationCache::volume(imageURL);
        const Image& image = *kept;
        const Node& directory = image.find(imagePath(path, image.decb, true));
        if (!directory.directory)
            fail("This entry is not a directory.");
        const std::string parent = lower(directory.path);
        QVariantList entries;
        // Keeps only direct children, by comparing parent paths in lower case; the node under the
        // empty key is never listed. An empty directory gives an empty list, not an error.
        for (const auto& [key, node] : image.nodes)
            if (!key.empty() && lower(node.parentPath) == parent)
                entries.append(entryDictionary(node, image.decb));
        return entries;
    });
}

std::optional<QByteArray> YarrowDiskImageEditorBackend::readFile(const QString& path, const QUrl& imageURL,
                                                                 YarrowDiskImageEditorError* error) {
    return perform(error, [&] {
        const std::vector<uint8_t> bytes = fileBytes(path, imageURL);
        // QByteArray copies the bytes here, so the result does not depend on the local vector.
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    });
}

std::optional<QString> YarrowDiskImageEditorBackend::identifyFile(const QString& path, const QUrl& imageURL,
                                                                  YarrowDiskImageEditorError* error) {
    // Goes through the same reading as readFile, so folders and files over 16 MiB are refused here
    // too.
    return perform(error, [&] { return moduleReport(fileBytes(path, imageURL)); });
}
