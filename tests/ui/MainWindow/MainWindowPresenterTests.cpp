#include <gtest/gtest.h>

#include "ui/MainWindow/ConnectionPanelPresenter.h"
#include "ui/MainWindow/StatusStripPresenter.h"

TEST(StatusStripPresenter, CountsDisksAndSectorsAndShowsTheDiskErrorOnlyWhenSet) {
    EXPECT_EQ(StatusStripPresenter::diskCountText(0), "0 of 4 disks inserted");
    EXPECT_EQ(StatusStripPresenter::diskCountText(2), "2 of 4 disks inserted");
    EXPECT_EQ(StatusStripPresenter::countersText(0, 0), "Read 0 · Written 0");
    EXPECT_EQ(StatusStripPresenter::countersText(7, 12345678901LL), "Read 7 · Written 12345678901");
    EXPECT_FALSE(StatusStripPresenter::diskErrorText(0));
    EXPECT_EQ(StatusStripPresenter::diskErrorText(244), "Last disk error: 244");
    EXPECT_EQ(StatusStripPresenter::diskErrorText(240), "Last disk error: 240");
}

TEST(ConnectionPanelPresenter, StatusLabelTakesTheFirstRuleThatApplies) {
    auto serial = [](bool connected, bool waiting) {
        SessionLinkState state;
        state.serial = {"/dev/ttyUSB0", 57600, connected, waiting, connected || waiting};
        return state;
    };
    SessionLinkState network;
    network.transport = LinkTransport::network;
    SessionLinkState networkUp = network;
    networkUp.network.connected = true;
    const struct {
        SessionLinkState state;
        const char* selection;
        const char* label;
    } cases[] = {
        {network, "/dev/ttyACM0", "Network Idle"},
        {networkUp, "NONE", "Network Connected"},
        {serial(true, false), "NONE", "Serial on ttyUSB0"},
        {serial(false, true), "/dev/ttyACM0", "Serial waiting for ttyUSB0"},
        {serial(false, false), "/dev/ttyACM0", "Serial selected: ttyACM0"},
        {serial(false, false), "NONE", "Serial Idle"},
        {serial(false, false), "", "Serial Idle"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectionPanelPresenter::statusLabel(c.state, c.selection), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(ConnectionPanelPresenter::statusDetail(LinkTransport::network),
              "Connect to a Tessarine guest over TCP with the active profile settings.");
    EXPECT_EQ(ConnectionPanelPresenter::statusDetail(LinkTransport::serial),
              "Configure a physical serial link to serve the active guest.");
    EXPECT_EQ(ConnectionPanelPresenter::diskAddressingHint(false),
              "Disconnect to change disk addressing for this profile.");
}
