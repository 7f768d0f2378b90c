#pragma once

#include <QList>
#include <QPointer>
#include <map>

#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/ViewContext.h"

class DriveActions;
class MainWindowCompanion;
class DriveRowView;
class HostObserver;
class TessarineSession;
class QLabel;
class SecondaryAction;

// The "Virtual Disks" card: the software library row (optional), then one row per drive number,
// over the active host's drives. Reload asks for confirmation first; insert and reload report their
// outcome in the activity log. Without a companion the companion's actions read "not installed".
class DrivesPanelView final : public DashboardSection {
    Q_OBJECT
  public:
    DrivesPanelView(const ViewContext& context, MainWindowCompanion* companion,
                    QList<int> driveNumbers = {0, 1, 2, 3}, bool showsLibrary = true,
                    QWidget* parent = nullptr);

    DriveActions& actions() const { return *actions_; }
    // Asks for an image file, then inserts it into the drive (replacing what it holds).
    void chooseDisk(int driveNumber);
    // Asks to reload the drive's disk from its file and does it when the user confirms.
    void confirmReload(int driveNumber);

  private:
    void refresh();
    bool editorAvailable() const;

    ViewContext context_;
    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    QPointer<MainWindowCompanion> companion_;
    QList<int> driveNumbers_;
    DriveActions* actions_;
    SecondaryAction* library_ = nullptr;
    SecondaryAction* locate_ = nullptr;
    QLabel* locateCaption_ = nullptr;
    std::map<int, DriveRowView*> rows_;
};
