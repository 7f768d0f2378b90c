#pragma once

#include "library/SoftwareLibraryModel.h"
#include "ui/Library/LibraryWindowController.h"

#include <QWidget>

#include <memory>

class CompanionLibraryAccess;
class ViewContext;

namespace common {
class Scheduler;
}

// The library's top-level window, made for one opening: titled "Software Library — Disk Images",
// content 1060 by 740, no smaller than 820 by 560 (although its root view asks for more), not deleted
// when closed (its controller deletes it once the model has shut down). It owns the library model its
// views read, and deletes the views before the model. Escape closes it, as Ctrl+W does.
class LibraryWindow final : public QWidget {
  public:
    LibraryWindow(std::shared_ptr<CompanionLibraryAccess> access, LibraryWindowController::Opening opening,
                  common::Scheduler& scheduler, const ViewContext& context);
    ~LibraryWindow() override;

    library::SoftwareLibraryModel& model() { return model_; }

  private:
    library::SoftwareLibraryModel model_;
};
