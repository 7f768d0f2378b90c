// The guest's MIDI heard afterwards: host_harness --midi-file-out records the built-in synthesizer
// into a WAV file while the fake guest streams a Standard MIDI File on channel 14.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FakeGuest.h"
#include "TemporaryFolder.h"
#include "TestApplication.h"

namespace {

// The largest magnitude among the 16-bit samples after the WAV file's "data" chunk header (the
// header's sizes are only filled in when the file is closed, so the samples are read to the end).
int peakOfWave(const std::vector<std::uint8_t>& wave) {
    const std::string marker = "data";
    auto at = std::search(wave.begin(), wave.end(), marker.begin(), marker.end());
    if (at == wave.end() || wave.end() - at < 8) {
        return 0;
    }
    int peak = 0;
    for (auto sample = at + 8; wave.end() - sample >= 2; sample += 2) {
        auto value = static_cast<std::int16_t>(sample[0] | (sample[1] << 8));
        peak = std::max(peak, std::abs(int(value)));
    }
    return peak;
}

} // namespace

TEST(HostHarnessMIDI, GuestMIDIFileIsRecordedIntoTheWaveFile) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) {
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    }
    testApplication();
    TemporaryFolder temp;
    const std::string wave = (temp.path() / "session.wav").string();
    const auto file =
        TemporaryFolder::read(std::string(TESSARINE_FIXTURES) + "/midi/jazzsoft_c_major_scale_fmt0.mid");
    ASSERT_FALSE(file.empty());

    FakeGuest guest;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port()),
                   QStringLiteral("--midi-file-out"), QString::fromStdString(wave)});
    ASSERT_TRUE(guest.acceptHost());
    ASSERT_TRUE(guest.send({0x45, 14})); // open the MIDI channel
    for (std::size_t at = 0; at < file.size(); at += 200) {
        const auto count = std::min<std::size_t>(200, file.size() - at);
        FakeGuest::Bytes block{0x64, 14, static_cast<std::uint8_t>(count)};
        block.insert(block.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                     file.begin() + static_cast<std::ptrdiff_t>(at + count));
        ASSERT_TRUE(guest.send(block));
    }
    ASSERT_TRUE(guest.send({0xC5, 14})); // close it: the file plays
    ASSERT_TRUE(guest.send({0x23}));     // a round trip: the host has taken everything before it
    ASSERT_TRUE(guest.receive(6));

    // The synthesizer writes its sound in real time; wait (generously) until the scale is heard.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (peakOfWave(TemporaryFolder::read(wave)) < 1000 && std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(50);
    }
    guest.closeConnection();
    ASSERT_TRUE(harness.waitForFinished(20000));
    EXPECT_EQ(harness.exitCode(), 0) << harness.readAllStandardError().toStdString();

    const auto recorded = TemporaryFolder::read(wave);
    ASSERT_GT(recorded.size(), 44u);
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.begin() + 4, "RIFF"));
    EXPECT_TRUE(std::equal(recorded.begin() + 8, recorded.begin() + 12, "WAVE"));
    EXPECT_GE(peakOfWave(recorded), 1000);
}

TEST(HostHarnessMIDI, UnwritableWaveFileIsReported) {
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:9"), QStringLiteral("--midi-file-out"),
                   QStringLiteral("/nonexistent-folder/session.wav")});
    ASSERT_TRUE(harness.waitForFinished(20000));
    EXPECT_EQ(harness.exitCode(), 1);
    EXPECT_NE(harness.readAllStandardError().toStdString().find("MIDI output file"), std::string::npos);
}

// A 15 MiB raw stream takes the built-in synthesizer minutes to play; meanwhile the guest's disk
// requests are still answered, each within a slice of the stream. The reply times are printed
// for the notes (not asserted: they depend on the machine's load).
TEST(HostHarnessMIDI, SectorReadsAreAnsweredWhileALongRawStreamPlays) {
    if (!std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2")) {
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    }
    testApplication();
    TemporaryFolder temp;
    const std::string image = std::string(TESSARINE_FIXTURES) + "/os9/os9l2bbs_80ss_short.dsk";
    const auto sector0 = TemporaryFolder::read(image);
    ASSERT_GE(sector0.size(), 256u);

    FakeGuest guest;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(guest.port()),
                   QStringLiteral("--drive"), QString::fromStdString("0=" + image),
                   QStringLiteral("--midi-file-out"),
                   QString::fromStdString((temp.path() / "session.wav").string())});
    ASSERT_TRUE(guest.acceptHost());
    ASSERT_TRUE(guest.send({0x45, 14}));
    // 15 MiB of note-on and note-off pairs, in the guest's block writes of 252 bytes.
    const std::uint8_t pattern[6] = {0x90, 0x3C, 0x40, 0x80, 0x3C, 0x00};
    FakeGuest::Bytes block{0x64, 14, 252};
    for (int i = 0; i < 252; ++i) {
        block.push_back(pattern[i % 6]);
    }
    FakeGuest::Bytes burst;
    for (int i = 0; i < 64; ++i) {
        burst.insert(burst.end(), block.begin(), block.end());
    }
    const std::size_t streamSize = 15u * 1024 * 1024;
    for (std::size_t sent = 0; sent < streamSize; sent += 64 * 252) {
        ASSERT_TRUE(guest.send(burst));
    }
    ASSERT_TRUE(guest.send({0xC5, 14})); // closing the channel starts the raw stream
    ASSERT_TRUE(guest.send({0x23}));
    ASSERT_TRUE(guest.receive(6, std::chrono::seconds(120)));

    std::vector<double> replies;
    for (std::uint32_t i = 0; i < 300; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto read = guest.readSector(0, i % 8);
        ASSERT_TRUE(read) << "read " << i;
        replies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(read->status, 0);
        if (i % 8 == 0) {
            EXPECT_TRUE(std::equal(read->sector.begin(), read->sector.end(), sector0.begin()));
        }
    }
    std::sort(replies.begin(), replies.end());
    std::printf(
        "sector reads while a 15 MiB raw MIDI stream plays: median %.2f ms, 99th %.2f ms, longest %.2f ms\n",
        replies[replies.size() / 2], replies[replies.size() * 99 / 100], replies.back());
    guest.closeConnection();
    ASSERT_TRUE(harness.waitForFinished(20000));
    EXPECT_EQ(harness.exitCode(), 0) << harness.readAllStandardError().toStdString();
}
