/*
 * Feeds hand-written link states to the LinkControlsPresenter functions and compares the button
 * flags, menu entries, endpoints and status texts that come back. No driver, port or widget takes
 * part: the states are plain values built in the tests. Several tests walk a table and print the
 * row's inputs or name when a check fails. The values are picked so that a result shows whether it
 * came from the user's choice, a stored setting or the driver.
 */
#include <gtest/gtest.h>

#include "ui/MainWindow/LinkControlsPresenter.h"

namespace P = LinkControlsPresenter;

TEST(LinkControlsPresenter, SerialStatusAndButtonsFollowTheSelectionAndTheDriver) {
    const struct {
        const char* selection;
        bool connected;
        bool waiting;
        bool connect;
        bool disconnect;
        const char* status;
    } cases[] = {
        {"NONE", false, false, false, false, "Serial Idle"},
        {"/dev/ttyUSB0", false, false, true, false, "Disconnected"},
        {"/dev/ttyUSB0", false, true, false, true, "Waiting for ttyUSB0 to reconnect"},
        {"/dev/ttyUSB0", true, false, false, true, "Connected to ttyUSB0"},
        // The menu shows no device while the driver still has one: the idle text wins.
        {"NONE", true, false, false, true, "Serial Idle"},
    };
    for (const auto& c : cases) {
        // The last field, the request for a connection, is derived: a link that is open or waiting
        // for its port counts as wanted.
        const SerialLinkState driver{QStringLiteral("/dev/ttyUSB0"), 57600, c.connected, c.waiting,
                                     c.connected || c.waiting};
        const QString selection = QString::fromUtf8(c.selection);
        // Connect needs a chosen device and a driver that is neither connected nor waiting:
        // /dev/ttyUSB0 with both flags false gives true, NONE with the same driver gives false.
        EXPECT_EQ(P::serialConnectEnabled(selection, driver), c.connect)
            << c.selection << c.connected << c.waiting;
        // Disconnect takes no selection, so a link can still be closed after the menu has gone to
        // NONE, as in the last row.
        EXPECT_EQ(P::serialDisconnectEnabled(driver), c.disconnect)
            << c.selection << c.connected << c.waiting;
        EXPECT_EQ(P::serialStatusText(selection, driver), QString::fromUtf8(c.status));
    }
}

TEST(LinkControlsPresenter, PortMenuListsNoDeviceFirstAndLabelsAbsentSelections) {
    const auto options = P::portOptions({{"/dev/ttyUSB0", "ttyUSB0"}, {"/dev/ttyACM0", "ttyACM0"}});
    // Two ports plus the no-device entry make three; the assertion ends the test before the
    // indexing below could run past the end.
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[0], (P::PortOption{"NONE", "No device"}));
    EXPECT_EQ(options[2], (P::PortOption{"/dev/ttyACM0", "ttyACM0"}));
    // The path is shortened before the suffix is added: its last component is
    // usb-Acme.Serial-if00, and Serial-if00 is what follows the first point.
    EXPECT_EQ(P::missingPortLabel("/dev/serial/by-id/usb-Acme.Serial-if00"), "Serial-if00 (not present)");
    EXPECT_EQ(P::baudRateChoices(), (QList<QString>{"57600", "115200", "230400"}));
}

TEST(LinkControlsPresenter, MenuChoicesConfigureTheDriverAndReconnectOnlyWhenItWantedAConnection) {
    // The driver runs at 57600 while the calls below pass 115200 as text, so the speed in a result
    // shows which of the two it came from.
    const SerialLinkState connected{"/dev/ttyUSB0", 57600, true, false, true};
    const SerialLinkState idle{"/dev/ttyUSB0", 57600, false, false, false};
    const struct {
        const char* name;
        // An empty optional stands for a menu that was not used; each row sets either the port or
        // the baud rate.
        std::optional<QString> port;
        std::optional<QString> baud;
        SerialLinkState driver;
        P::SerialConfiguration expected;
    } cases[] = {
        {"port while connected",
         QString("/dev/ttyACM0"),
         std::nullopt,
         connected,
         {"/dev/ttyACM0", 115200, true}},
        {"baud while connected", std::nullopt, QString("230400"), connected, {"/dev/ttyUSB0", 230400, true}},
        {"port while idle", QString("/dev/ttyACM0"), std::nullopt, idle, {"/dev/ttyACM0", 115200, false}},
        {"no device while connected", QString("NONE"), std::nullopt, connected, {"", 115200, false}},
        {"baud text not a number", std::nullopt, QString("fast"), connected, {"/dev/ttyUSB0", 57600, true}},
        {"baud with plus", std::nullopt, QString("+9600"), idle, {"/dev/ttyUSB0", 9600, false}},
        {"baud zero", std::nullopt, QString("0"), idle, {"/dev/ttyUSB0", 57600, false}},
    };
    for (const auto& c : cases) {
        // A port choice takes its speed from the text argument, hence 115200, while a baud choice
        // that is no usable number ("fast", "0") keeps the driver's 57600. The reconnect flag
        // follows the driver's request, except that NONE gives an empty path and no reconnect even
        // from a connected driver.
        EXPECT_EQ(P::serialConfiguration(c.port, c.baud, "/dev/ttyUSB0", "115200", c.driver), c.expected)
            << c.name;
    }
}

TEST(LinkControlsPresenter, TcpFieldsAreTrimmedAndRangeCheckedBeforeAnythingIsRemembered) {
    const NetworkLinkState idle{"", 6809, false, false};
    // Requested but not connected: the request alone is enough to lock the fields and to stop an
    // endpoint from being remembered.
    const NetworkLinkState wanted{"10.0.0.2", 6809, false, true};
    const struct {
        const char* address;
        const char* port;
        std::optional<P::NetworkEndpoint> remembered;
    } cases[] = {
        {"  host.local \n", "+80", P::NetworkEndpoint{"host.local", 80}},
        {"127.0.0.1", "6809", P::NetworkEndpoint{"127.0.0.1", 6809}},
        {"127.0.0.1", "65535", P::NetworkEndpoint{"127.0.0.1", 65535}},
        {"127.0.0.1", "-80", std::nullopt},
        {"127.0.0.1", "0", std::nullopt},
        {"127.0.0.1", "65536", std::nullopt},
        {"127.0.0.1", "4294967376", std::nullopt},
        {"127.0.0.1", "word", std::nullopt},
        {"127.0.0.1", " 80", std::nullopt},
        {"127.0.0.1", "", std::nullopt},
        {"   ", "6809", P::NetworkEndpoint{"", 6809}},
    };
    for (const auto& c : cases) {
        // The address is trimmed but the port is not, so " 80" is refused while a blank address is
        // kept as an empty one. Accepted ports run from 1 to 65535. 4294967376 is 2^32 + 80, which
        // would pass as 80 if the number wrapped at 32 bits.
        EXPECT_EQ(P::endpointToRemember(c.address, c.port, false, idle), c.remembered) << c.address << c.port;
        EXPECT_FALSE(P::endpointToRemember(c.address, c.port, true, idle)) << "restoring";
        EXPECT_FALSE(P::endpointToRemember(c.address, c.port, false, wanted)) << "connection wanted";
    }
    EXPECT_TRUE(P::networkFieldsEnabled(idle));
    EXPECT_FALSE(P::networkFieldsEnabled(wanted));
    EXPECT_EQ(P::networkStatusText({"127.0.0.1", 6809, true, true}), "Connected to 127.0.0.1:6809");
    EXPECT_EQ(P::networkStatusText(wanted), "Disconnected");
}

TEST(LinkControlsPresenter, NetworkConnectTrimsTheAddressAndFallsBackToTheStoredPortOnlyForNonNumbers) {
    // Connect is never refused by the sheet: a port the driver cannot open (0, 70000) reaches it
    // and comes back as its status line's reason.
    const NetworkLinkState stored{"10.0.0.2", 6809, true, true};
    const struct {
        const char* address;
        const char* port;
        P::NetworkEndpoint expected;
    } cases[] = {
        {"  host.local \n", "+80", {"host.local", 80}},
        {"127.0.0.1", "6810", {"127.0.0.1", 6810}},
        {"127.0.0.1", "70000", {"127.0.0.1", 70000}},
        {"127.0.0.1", "0", {"127.0.0.1", 0}},
        {"127.0.0.1", "4294967295", {"127.0.0.1", 4294967295u}},
        {"127.0.0.1", "4294967296", {"127.0.0.1", 6809}},
        {"127.0.0.1", "word", {"127.0.0.1", 6809}},
        {"127.0.0.1", "-80", {"127.0.0.1", 6809}},
        {"127.0.0.1", "", {"127.0.0.1", 6809}},
        {"   ", "6809", {"", 6809}},
    };
    for (const auto& c : cases) {
        // The port is not held to 65535 here, only to what fits in 32 unsigned bits: 4294967295
        // passes, 4294967296 falls back to the stored 6809. The stored address is no fallback: a
        // blank field gives an empty address, not 10.0.0.2.
        EXPECT_EQ(P::endpointToConnect(c.address, c.port, stored), c.expected) << c.address << "|" << c.port;
    }
}

TEST(LinkControlsPresenter, NetworkStatusKeepsTheReason) {
    const struct {
        const char* name;
        NetworkLinkState driver;
        const char* status;
    } cases[] = {
        {"idle", {"127.0.0.1", 6809, false, false, ""}, "Disconnected"},
        {"refused",
         {"127.0.0.1", 6810, false, false, "Connection refused"},
         "Disconnected: Connection refused"},
        {"opening", {"127.0.0.1", 6809, true, true, ""}, "Connected to 127.0.0.1:6809"},
        {"wanted, not yet open", {"127.0.0.1", 6809, false, true, ""}, "Disconnected"},
    };
    for (const auto& c : cases) {
        // The reason follows a colon when there is one; an empty reason leaves the plain text
        // without the colon.
        EXPECT_EQ(P::networkStatusText(c.driver), QString::fromUtf8(c.status)) << c.name;
    }
    // Waiting and requested but not connected, with a reason from the last attempt: the reason is
    // appended to the waiting text, and Disconnect is the button that stays usable.
    SerialLinkState retrying{"/dev/ttyUSB0", 57600, false, true, true, "Permission denied"};
    EXPECT_EQ(P::serialStatusText("/dev/ttyUSB0", retrying),
              "Waiting for ttyUSB0 to reconnect: Permission denied");
    EXPECT_FALSE(P::serialConnectEnabled("/dev/ttyUSB0", retrying));
    EXPECT_TRUE(P::serialDisconnectEnabled(retrying));
}
