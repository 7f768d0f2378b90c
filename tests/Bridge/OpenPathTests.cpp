// Files opened through the library from the backend, on the real Disk BASIC and OS-9 disks.
#include "Bridge/BackendFrame.h"
#include "Bridge/EntryNames.h"
#include "Bridge/OpenPath.h"
#include "FixtureFile.h"
#include "disk/include/cocofields.h"
#include "disk/include/decbpath.h"
#include "disk/include/os9path.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>

using namespace yarrow;

namespace {

QUrl fixture(const std::string& relative) {
    return QUrl::fromLocalFile(QString::fromStdString(fixtureFile::path(relative)));
}

// The names in a Disk BASIC disk's directory, as stored.
std::vector<std::string> decbNames(const QUrl& disk) {
    // The names come straight from the image's bytes, so the test does not depend on the library's
    // own directory reading.
    std::ifstream in(disk.toLocalFile().toStdString(), std::ios::binary);
    std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> names;
    for (size_t i = 0; i < 72; ++i) {
        // The directory starts in the third sector of track 17: (17 * 18 + 2) * 256 is byte 78848.
        // Its 72 entries of 32 bytes fill nine sectors, so the image must have at least 81152
        // bytes.
        const unsigned char* e = &bytes[(17 * 18 + 2) * 256 + i * 32];
        // A first byte of 0x00 marks a deleted entry and 0xFF one that was never used. In the
        // others the name takes eight bytes and the extension follows at e + 8.
        if (e[0] != 0x00 && e[0] != 0xFF)
            names.push_back(cocodisk::DECBStringToCString(e, e + 8));
    }
    return names;
}

// Reads the whole open Disk BASIC file.
std::vector<unsigned char> readAll(cocodisk::DecbPath* path) {
    uint32_t size = 0;
    EXPECT_EQ(cocodisk::_decb_gs_size(path, &size), 0);
    std::vector<unsigned char> bytes(size);
    // count goes in as the room in the buffer and comes back as the bytes read, so the last check
    // catches a short read. An empty file skips the read, as its buffer may have no address, and
    // count stays 0.
    uint32_t count = size;
    if (size) {
        EXPECT_EQ(cocodisk::_decb_read(path, bytes.data(), &count), 0);
    }
    EXPECT_EQ(count, size);
    return bytes;
}

} // namespace

TEST(OpenPath, EveryNameOnTheRealDiskBasicDisksPassesTheRulesAndOpens) {
    for (const char* disk :
         {"decb/mid2coco_psg_decb.dsk", "decb/splinter_decb.dsk", "decb/memtest2023_decb.dsk"}) {
        const QUrl url = fixture(disk);
        const auto names = decbNames(url);
        // An empty list would let the loop below pass without opening anything.
        ASSERT_FALSE(names.empty()) << disk;
        for (const std::string& stored : names) {
            YarrowDiskImageEditorError error;
            // The user may type the name in lower case; the rules give the stored form back.
            const bool read = perform(&error, [&] {
                // Lowering the stored name first makes the equality below depend on imagePath
                // restoring the upper case.
                const std::string normalized = imagePath(QString::fromStdString(lower(stored)), true, false);
                EXPECT_EQ(normalized, stored);
                OpenPath path(true);
                path.open(url, normalized, cocodisk::kDecbRead);
                EXPECT_NE(path.decbPath, nullptr);
                EXPECT_EQ(readAll(path.decbPath).empty(), false) << stored;
                // close clears the pointer, which the next line checks, so a closed path cannot be
                // mistaken for an open one.
                path.close();
                EXPECT_EQ(path.decbPath, nullptr);
            });
            EXPECT_TRUE(read) << disk << " " << stored << ": " << error.localizedDescription.toStdString();
        }
    }
}

TEST(OpenPath, LibraryFailuresBecomeSentences) {
    YarrowDiskImageEditorError error;
    EXPECT_FALSE(perform(&error, [&] {
        OpenPath path(true);
        path.open(fixture("decb/splinter_decb.dsk"), "MISSING.BAS", cocodisk::kDecbRead);
    }));
    // The library's number becomes part of the sentence, and a missing file gives the same text
    // for both kinds of disk.
    EXPECT_EQ(error.localizedDescription, QStringLiteral("Open image file failed (disk library error 216)."));
    EXPECT_FALSE(perform(&error, [&] {
        OpenPath path(false);
        path.open(fixture("os9/l2upgrade_windisk_40ds.dsk"), "NOSUCH", cocodisk::kOs9Read);
    }));
    EXPECT_EQ(error.localizedDescription, QStringLiteral("Open image file failed (disk library error 216)."));
}

TEST(OpenPath, OpensOs9FilesByTheirPath) {
    const bool read = perform(nullptr, [&] {
        OpenPath path(false);
        // For OS-9, imagePath keeps the letters as typed, so finding the mixed spelling
        // cmds/GSHELL is left to the library.
        path.open(fixture("os9/l2upgrade_windisk_40ds.dsk"),
                  imagePath(QStringLiteral("cmds/GSHELL"), false, false), cocodisk::kOs9Read);
        // A failed ASSERT leaves just the lambda, so read could still be true; the failure is
        // recorded by the test framework all the same.
        ASSERT_NE(path.os9Path, nullptr);
        unsigned char header[2] = {};
        // count must hold the buffer size before the call, since the library reads at most that
        // many bytes.
        uint32_t count = sizeof header;
        EXPECT_EQ(cocodisk::_os9_read(path.os9Path, header, &count), 0);
        EXPECT_EQ(header[0], 0x87); // an OS-9 module
        EXPECT_EQ(header[1], 0xCD);
        // Released with its owner, also when not closed explicitly.
    });
    EXPECT_TRUE(read);
}
