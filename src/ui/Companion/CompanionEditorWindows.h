#pragma once

#include "Companion/Integration/CompanionEditorBridge.h"
#include "ui/Kit/ViewContext.h"

#include <memory>

class DiskImageEditorCoordinator;
class TessarineCompanion;

// The disk editor on widgets for the companion object: its alerts and panels on the session's window
// (asked through the context's prompts) and its one window opened through the
// coordinator. Keep the result for as long as the companion object lives; the coordinator must live as
// long.
std::shared_ptr<CompanionEditorBridge> installEditorWindows(TessarineCompanion& companion,
                                                            DiskImageEditorCoordinator& editors,
                                                            const ViewContext& context);
