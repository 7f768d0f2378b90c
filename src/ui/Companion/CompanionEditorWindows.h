#pragma once

#include "Companion/Integration/CompanionEditorBridge.h"

#include <memory>

class TessarineCompanion;

// The disk editor on widgets for the companion object: its alerts and panels on the session's window
// (DiskEditorWidgetUI) and its one window opened through DiskImageEditorCoordinator. Keep the result for
// as long as the companion object lives.
std::shared_ptr<CompanionEditorBridge> installEditorWindows(TessarineCompanion& companion);
