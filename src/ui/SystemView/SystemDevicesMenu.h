#pragma once

#include <QString>
#include <functional>

#include "ui/SystemView/TessarineSystemTarget.h"

class QMenu;
class QToolButton;
class QWidget;

// What the devices menu's items do.
struct SystemDevicesActions {
    std::function<void()> openConnection;
    std::function<void(const TessarineSystemTarget&)> openDevice;
    std::function<void()> openLibrary;
    // "terminal" or "diagnostics".
    std::function<void(const QString& page)> showFull;
    std::function<void()> openHelp;
};

// The "Devices" menu button ("system-devices"): Connection…, the four drives, printer, MIDI and the
// library, then Virtual Windows…, Diagnostics… and Tessarine Help.
QToolButton* makeSystemDevicesMenu(SystemDevicesActions actions, QWidget* parent = nullptr);
