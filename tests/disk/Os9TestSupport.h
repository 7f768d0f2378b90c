#pragma once

// Shared helpers of the OS-9 layer tests: a built volume in a temporary folder with
// SOURCE_DATE_EPOCH=0, and small wrappers that open, write, read and close paths.

#include "DiskFixtures.h"
#include "disk/include/os9path.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

class Os9VolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("SOURCE_DATE_EPOCH"))
            savedEpoch_ = old, hadEpoch_ = true;
        setenv("SOURCE_DATE_EPOCH", "0", 1);
    }
    void TearDown() override {
        if (hadEpoch_)
            setenv("SOURCE_DATE_EPOCH", savedEpoch_.c_str(), 1);
        else
            unsetenv("SOURCE_DATE_EPOCH");
    }

    // Writes a built volume as "volume.dsk" and returns its path.
    std::string makeVolume(const diskfixtures::Os9VolumeSpec& spec = {}) {
        built_ = diskfixtures::os9Volume(spec);
        imagePath_ = dir_.file("volume.dsk");
        diskfixtures::writeFile(imagePath_, built_.bytes);
        return imagePath_;
    }
    std::string name(const std::string& inside) const { return imagePath_ + "," + inside; }
    diskfixtures::Bytes image() const { return diskfixtures::readFile(imagePath_); }
    diskfixtures::Bytes sector(uint32_t lsn) const {
        diskfixtures::Bytes all = image();
        return diskfixtures::Bytes(all.begin() + lsn * 256, all.begin() + (lsn + 1) * 256);
    }

    // Creates a file and writes `data` into it; returns the first error.
    int createFile(const std::string& inside, const diskfixtures::Bytes& data, int mode = cocodisk::kOs9Write,
                   int attributes = 0x0B) {
        cocodisk::Os9Path* path = nullptr;
        if (int e = cocodisk::_os9_create(&path, name(inside).c_str(), mode, attributes))
            return e;
        uint32_t count = uint32_t(data.size());
        int e = data.empty() ? 0 : cocodisk::_os9_write(path, data.data(), &count);
        int closed = cocodisk::_os9_close(path);
        return e ? e : closed;
    }

    // Reads a whole file; `error` receives the first error.
    diskfixtures::Bytes readWhole(const std::string& inside, int* error = nullptr) {
        diskfixtures::Bytes data;
        cocodisk::Os9Path* path = nullptr;
        int e = cocodisk::_os9_open(&path, name(inside).c_str(), cocodisk::kOs9Read);
        if (!e) {
            uint32_t size = 0;
            cocodisk::_os9_gs_size(path, &size);
            data.resize(size);
            uint32_t count = size;
            if (size > 0)
                e = cocodisk::_os9_read(path, data.data(), &count);
            data.resize(count);
            cocodisk::_os9_close(path);
        }
        if (error)
            *error = e;
        return data;
    }

    diskfixtures::TempDir dir_;
    diskfixtures::Os9Volume built_;
    std::string imagePath_;

  private:
    std::string savedEpoch_;
    bool hadEpoch_ = false;
};
