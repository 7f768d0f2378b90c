#pragma once

#include <QString>

// The short name under which a serial port is shown: "No serial device selected" for an empty
// name or "NONE"; otherwise the last path component, without the part up to its first "."
// ("/dev/serial/by-id/usb-Acme.Serial-if00" shows as "Serial-if00", "ttyUSB0" as itself).
QString serialPortDisplayName(const QString& portPath);
