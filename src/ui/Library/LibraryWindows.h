#pragma once

#include "ui/Library/LibraryWindowController.h"

#include <memory>

class TessarineCompanion;
class ViewContext;

namespace common {
class Scheduler;
}

// The program's library window: a controller over the real service start-up and companion access
// whose window is the library window of the registry (windowId::library), made over the model of the
// current opening and forgotten when it goes.
std::unique_ptr<LibraryWindowController> installLibraryWindow(TessarineCompanion& companion,
                                                              const ViewContext& context,
                                                              common::Scheduler& scheduler,
                                                              std::optional<QString> shortVersion);
