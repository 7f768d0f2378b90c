#pragma once

#include <QDialog>

#include "ui/Kit/ViewContext.h"

class TessarineProfilesView;
class TessarineWorkspaceModel;

// The profiles sheet as the main window shows it: a window-modal dialog holding the profiles view, a
// divider and "Done" (also Escape), which closes it.
class ProfilesSheetDialog : public QDialog {
    Q_OBJECT

  public:
    ProfilesSheetDialog(const ViewContext& context, TessarineWorkspaceModel& model,
                        QWidget* parent = nullptr);
    TessarineProfilesView* view() const { return view_; }

  private:
    TessarineProfilesView* view_;
};
