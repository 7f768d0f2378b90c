/*
 * Checks the list of sequencer destinations on whatever machine runs it. The two tests make
 * opposite demands on the same device file, so where one runs the other skips, and neither depends
 * on which synthesizers are connected.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "Drivers/AlsaSequencerDestinations.h"

namespace {

bool haveSequencer() {
    return std::filesystem::exists("/dev/snd/seq");
}

TEST(AlsaSequencerDestinations, WithoutSequencerDeviceConstructionFails) {
    if (haveSequencer()) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    EXPECT_THROW(AlsaSequencerDestinations{}, std::runtime_error);
}

TEST(AlsaSequencerDestinations, ListsOtherClientsWritablePortsWithNames) {
    if (!haveSequencer()) {
        GTEST_SKIP() << "no ALSA sequencer on this machine";
    }
    AlsaSequencerDestinations destinations;
    for (auto endpoint : destinations.destinations()) {
        // The bits above the low eight hold the client number, so endpoint 0x8001 gives 128; the
        // object's own client must not be listed.
        EXPECT_NE(int(endpoint >> 8), destinations.clientId());
        auto name = destinations.name(endpoint);
        ASSERT_TRUE(name);
        auto display = destinations.displayName(endpoint);
        ASSERT_TRUE(display);
        EXPECT_NE(display->find(*name), std::string::npos);
    }
    // A port that does not exist has no name and cannot be sent to.
    const MIDIDestinationService::Endpoint missing = 0xFFFF;
    EXPECT_FALSE(destinations.name(missing));
    const std::uint8_t note[] = {0x90, 60, 0};
    EXPECT_NE(destinations.send(missing, note), 0);
}

} // namespace
