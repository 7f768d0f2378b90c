#pragma once

#include "ui/Library/LibraryWindowController.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QWidget;
class SoftwareLibraryView;
class SymbolLabel;
class ViewContext;

namespace common {
class Scheduler;
}
namespace library {
class SoftwareLibraryModel;
}

// The library window's root view: the insert-target bar above the library proper. The bar says where
// an inserted disk goes: for a reviewed disk set, which always fills the drives from TS0 upward, a note
// naming the drives it uses; otherwise "Insert a separate writable copy into" and a "Drive" picker bound
// to the target drive. The whole view is tinted with the palette's blue.
class TessarineLibraryWindow final : public QWidget {
    Q_OBJECT
  public:
    // The target drive (0 to 3): read when the bar is drawn, written by the picker.
    using DriveBinding = LibraryWindowController::DriveBinding;

    TessarineLibraryWindow(library::SoftwareLibraryModel& model, DriveBinding drive,
                           const ViewContext& context, common::Scheduler& scheduler,
                           QWidget* parent = nullptr);

    SoftwareLibraryView& libraryView() { return *view_; }
    // Redraws the bar from the model and the binding.
    void refreshBar();

  private:
    library::SoftwareLibraryModel& model_;
    DriveBinding drive_;
    SymbolLabel* diskSet_;
    QWidget* single_;
    QComboBox* picker_;
    SoftwareLibraryView* view_;
};
