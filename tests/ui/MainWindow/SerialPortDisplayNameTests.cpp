/*
 * Checks how a serial device path is shortened for display, with a table of paths and expected
 * names that includes degenerate input.
 */
#include <gtest/gtest.h>

#include "ui/MainWindow/SerialPortDisplayName.h"

TEST(SerialPortDisplayName, ShortensPathsAtTheFirstPointOfTheLastComponent) {
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/dev/serial/by-id/usb-Acme.Serial-if00", "Serial-if00"},
        {"/dev/cu.usbserial-A10", "usbserial-A10"},
        {"cu.Bluetooth-Incoming-Port", "Bluetooth-Incoming-Port"},
        {"/dev/ttyS0", "ttyS0"},
        {"/dev/ttyS0/", "ttyS0"},
        {"ttyACM0", "ttyACM0"},
        {"a.b.c", "b.c"},
        {"cu.", "cu"},
        {"..x", ".x"},
        {".", "."},
        {"", "No serial device selected"},
        {"NONE", "No serial device selected"},
        {"none", "none"},
    };
    for (const auto& c : cases) {
        // A point with nothing after it is dropped ("cu." gives "cu"), yet a lone "." stays. NONE
        // is matched by exact case, so "none" is shown as a name.
        EXPECT_EQ(serialPortDisplayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.shown)) << c.path;
    }
}
