#pragma once

#include "ui/Library/LibraryWindowController.h"

#include <memory>

class TessarineCompanion;
class ViewContext;

namespace common {
class Scheduler;
}

// The program's library window: a controller over the real service start-up whose window is the
// library window of the registry (windowId::library). The registry's factory makes it for each opening,
// with a model of its own over the real companion access; the registry forgets it when it goes.
std::unique_ptr<LibraryWindowController> installLibraryWindow(TessarineCompanion& companion,
                                                              const ViewContext& context,
                                                              common::Scheduler& scheduler,
                                                              std::optional<QString> shortVersion);
