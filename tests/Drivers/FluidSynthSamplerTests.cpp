/*
 * Drives a FluidSynthSampler through its public calls, mostly offline, where render() hands the
 * samples back so their level can be measured. The remaining tests take the driver from the
 * default options or the environment. Only the first test needs an installed SoundFont, and it
 * skips itself without one. Tests share no sampler, but environment variables outlive a test, so
 * the one that sets them also unsets them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "Drivers/FluidSynthSampler.h"

namespace {

constexpr std::size_t kFluidSynthBlock = 64;

FluidSynthOptions offline() {
    FluidSynthOptions options;
    options.driver = "offline";
    return options;
}

// Root mean square over both channels together: {0.5, -0.5} gives sqrt(0.5 / 2) = 0.5. Empty input
// gives 0 instead of dividing by zero.
double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) {
        sum += double(s) * s;
    }
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// Counts frames, not floats: render() returns two floats for each frame.
std::size_t frames(const FluidSynthSampler& sampler, double seconds) {
    return static_cast<std::size_t>(sampler.sampleRate() * seconds);
}

TEST(FluidSynthSampler, OfflineNoteSoundsAndAllSoundOffSilences) {
    if (!std::filesystem::exists(FluidSynthOptions{}.soundFontPath)) {
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    }
    FluidSynthSampler sampler(offline());
    ASSERT_TRUE(sampler.isOffline());
    ASSERT_TRUE(sampler.isRunning());
    ASSERT_TRUE(sampler.hasSoundFont());

    // Silence before the note shows that the level measured next comes from the note itself.
    EXPECT_LT(rms(sampler.render(frames(sampler, 0.1))), 1e-6);
    sampler.sendMIDIEvent(0x90, 60, 100);
    EXPECT_GT(rms(sampler.render(frames(sampler, 0.5))), 0.001);

    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        // Controller 123 only releases held notes, which may ring on; 120 cuts the sound, and the
        // exact zero below depends on it.
        sampler.sendController(123, 0, channel);
        sampler.sendController(120, 0, channel);
    }
    // FluidSynth renders in blocks of 64 frames: what is left of the block rendered before the
    // controllers (under 1.5 ms) still plays; from the next block on there is silence.
    auto after = sampler.render(frames(sampler, 0.2));
    // 2 * 64 = 128 floats are 64 stereo frames, the most one block can leave over.
    after.erase(after.begin(), after.begin() + 2 * kFluidSynthBlock);
    EXPECT_EQ(rms(after), 0.0);
}

TEST(FluidSynthSampler, ProgramChangePitchBendAndSysExAreAccepted) {
    FluidSynthSampler sampler(offline());
    sampler.sendMIDIEvent(0xC0, 40);
    // Pitch bend sends its low seven bits first: 0x40 << 7 = 8192, the centre position.
    sampler.sendMIDIEvent(0xE0, 0x00, 0x40);
    const std::uint8_t gmReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    sampler.sendMIDISysExEvent(gmReset);
    sampler.sendMIDIEvent(0xF2, 0x01, 0x02); // system common: not played
    EXPECT_EQ(sampler.render(16).size(), 32u);
}

TEST(FluidSynthSampler, MissingSoundFontStillBuildsTheSynthesizer) {
    auto options = offline();
    options.soundFontPath = "/nonexistent/tessarine-test.sf2";
    FluidSynthSampler sampler(options);
    EXPECT_FALSE(sampler.hasSoundFont());
    sampler.sendMIDIEvent(0x90, 60, 100);
    EXPECT_LT(rms(sampler.render(256)), 1e-6);
}

// A missing SoundFont is tolerated, but one that exists and cannot be loaded throws.
TEST(FluidSynthSampler, UnreadableSoundFontFailsConstruction) {
    auto path = std::filesystem::temp_directory_path() / "tessarine-not-a-soundfont.sf2";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a soundfont", f);
        std::fclose(f);
    }
    auto options = offline();
    options.soundFontPath = path.string();
    EXPECT_THROW(FluidSynthSampler{options}, std::runtime_error);
    std::filesystem::remove(path);
}

TEST(FluidSynthSampler, UnknownDriverFailsConstruction) {
    auto options = offline();
    options.driver = "no-such-driver";
    // Caught by hand because the message is checked as well as the type.
    try {
        FluidSynthSampler sampler(options);
        FAIL() << "construction should fail";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The audio driver \"no-such-driver\" is not available.");
    }
}

TEST(FluidSynthSampler, AutomaticDriverAlwaysConstructs) {
    FluidSynthOptions options;
    options.soundFontPath = "/nonexistent/tessarine-test.sf2";
    FluidSynthSampler sampler(options);
    EXPECT_TRUE(sampler.isRunning());
    // Any of the three outcomes passes, so the test also holds on a machine without sound.
    EXPECT_TRUE(sampler.isOffline() || sampler.driverName() == "pulseaudio" ||
                sampler.driverName() == "alsa");
}

} // namespace

namespace {

TEST(FluidSynthSampler, EnvironmentSelectsTheFileDriverAndItsOutput) {
    auto path = std::filesystem::temp_directory_path() / "tessarine-synth-test.wav";
    // Removes a leftover from an earlier run, so the existence check at the end proves that this
    // sampler wrote the file.
    std::filesystem::remove(path);
    ::setenv("TESSARINE_SYNTH_DRIVER", "file", 1);
    ::setenv("TESSARINE_SYNTH_FILE", path.c_str(), 1);
    auto options = FluidSynthOptions::fromEnvironment();
    ::unsetenv("TESSARINE_SYNTH_DRIVER");
    ::unsetenv("TESSARINE_SYNTH_FILE");
    EXPECT_EQ(options.driver, "file");
    EXPECT_EQ(options.outputFile, path.string());

    options.soundFontPath = "/nonexistent/tessarine-test.sf2";
    {
        // The inner scope destroys the sampler before the file is looked for.
        FluidSynthSampler sampler(options);
        EXPECT_EQ(sampler.driverName(), "file");
        EXPECT_FALSE(sampler.isOffline());
        EXPECT_TRUE(sampler.render(16).empty());
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

} // namespace
