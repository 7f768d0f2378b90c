/*
 * Shows one row for each drive number and links the rows to the session, the drive actions and the
 * companion. Signals about drives, lamps, busy marks and editor availability all lead to refresh,
 * which reads the current state again and hands each row a new DriveRowState. Clicks go the other
 * way: a row calls back with its number, and the panel opens a prompt, passes the request to
 * DriveActions or calls the companion. Insert and reload reach DriveActions only after the user
 * has answered a prompt.
 */
#include "ui/Panels/DrivesPanelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/Panels/DriveActions.h"
#include "ui/Panels/DriveRowView.h"
#include "ui/Panels/DrivesPresenter.h"
#include "ui/Panels/PanelStrings.h"

// The base class is initialised before the members, so detailText still sees the full list before
// it is moved into driveNumbers_. The count of 0 is a placeholder until refresh runs at the end.
DrivesPanelView::DrivesPanelView(const ViewContext& context, MainWindowCompanion* companion,
                                 QList<int> driveNumbers, bool showsLibrary, QWidget* parent)
    : DashboardSection(QStringLiteral("Storage"), QStringLiteral("Virtual Disks"),
                       drivesPresenter::detailText(driveNumbers, 0), parent),
      context_(context), host_(&context.session().observer()), session_(&context.session()),
      companion_(companion), driveNumbers_(std::move(driveNumbers)),
      actions_(new DriveActions(context.session(), this)) {
    setObjectName(QStringLiteral("tessarine-drives"));
    if (showsLibrary) {
        auto* row = new QHBoxLayout();
        library_ = new SecondaryAction(QStringLiteral("Software Library\u2026"),
                                       QStringLiteral("books.vertical"), [this] {
                                           if (companion_ && session_) {
                                               companion_->showLibrary(*session_, 0);
                                           }
                                       });
        library_->setObjectName(QStringLiteral("tessarine-software-library"));
        locate_ = new SecondaryAction(QStringLiteral("Locate Yarrow Rozo\u2026"), QStringLiteral("app.badge"),
                                      [this] {
                                          if (companion_) {
                                              companion_->locateYarrowRozo();
                                          }
                                      });
        locate_->setObjectName(QStringLiteral("tessarine-locate-yarrow-rozo"));
        locateCaption_ =
            new QLabel(QStringLiteral("Matching Yarrow Rozo enables the shared editor and disk library."));
        locateCaption_->setTextFormat(Qt::PlainText);
        locateCaption_->setForegroundRole(QPalette::PlaceholderText);
        locateCaption_->setObjectName(QStringLiteral("tessarine-locate-caption"));
        // A caption of fixed size beside the buttons: it wraps rather than widening the page.
        setFixedTextRole(locateCaption_, TextRole::caption);
        locateCaption_->setWordWrap(true);
        // Ignoring the width hint stops the long sentence from setting the row's width; the
        // minimum of 120 below keeps it from shrinking to nothing.
        locateCaption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        locateCaption_->setMinimumWidth(120);
        row->addWidget(library_);
        row->addWidget(locate_);
        row->addWidget(locateCaption_, 1);
        contentLayout()->addLayout(row);
    }
    auto* rows = new QVBoxLayout();
    rows->setSpacing(10);
    for (int number : driveNumbers_) {
        // A repeated number gets no second row: {0, 1, 0} gives two rows, so each number maps to a
        // single widget.
        if (rows_.count(number)) {
            continue;
        }
        DriveRowView::Actions rowActions;
        rowActions.choose = [this, number] { chooseDisk(number); };
        rowActions.refresh = [this, number] { confirmReload(number); };
        rowActions.eject = [this, number] { actions_->ejectDisk(number); };
        rowActions.edit = [this, number] {
            if (companion_ && session_) {
                companion_->edit(number, *session_);
            }
        };
        auto* row = new DriveRowView(number, rowActions);
        rows_[number] = row;
        rows->addWidget(row);
    }
    contentLayout()->addLayout(rows);
    contentLayout()->addStretch(1);

    connect(host_, &HostObserver::drivesChanged, this, &DrivesPanelView::refresh);
    connect(host_, &HostObserver::lampsChanged, this, &DrivesPanelView::refresh);
    connect(actions_, &DriveActions::busyChanged, this, &DrivesPanelView::refresh);
    connect(actions_, &DriveActions::servedUnconverted, this,
            [this](int driveNumber, const QString& imagePath, const QString& container) {
                // The presenter may decide that a container needs no alert. When one is shown, the
                // answer is ignored because nothing depends on it.
                if (const auto alert =
                        drivesPresenter::unconvertedContainerAlert(driveNumber, imagePath, container)) {
                    context_.prompts().alert(window(), *alert, [](int) {});
                }
            });
    if (companion) {
        connect(companion, &MainWindowCompanion::editorAvailableChanged, this, &DrivesPanelView::refresh);
    }
    // Runs once the rows and connections exist, so the panel shows the present state without
    // waiting for a first signal.
    refresh();
}

bool DrivesPanelView::editorAvailable() const {
    return companion_ && companion_->editorAvailable();
}

// Reads the drives and activities once and uses them for all rows, so the rows agree with each
// other. If the session or observer is gone, empty lists are used instead.
void DrivesPanelView::refresh() {
    const std::vector<SessionDrive> drives = session_ ? session_->drives() : std::vector<SessionDrive>{};
    const std::vector<TessarineDriveActivity> activities =
        host_ ? host_->driveActivities() : std::vector<TessarineDriveActivity>{};
    if (QLabel* detail = detailLabel()) {
        detail->setText(drivesPresenter::detailText(driveNumbers_, static_cast<int>(drives.size())));
    }
    const bool available = editorAvailable();
    // library_ stands for all three library widgets, which are created together. With an editor
    // available, the library button is enabled and the locate button and caption are hidden;
    // without one, it is the reverse.
    if (library_) {
        library_->setEnabled(available);
        locate_->setVisible(!available);
        locateCaption_->setVisible(!available);
    }
    for (auto& [number, row] : rows_) {
        row->setState(
            drivesPresenter::rowState(number, drives, activities, available, actions_->isBusy(number)));
    }
}

void DrivesPanelView::chooseDisk(int driveNumber) {
    platform::ChooserRequest request;
    const bool mounted = session_ && session_->drive(driveNumber).has_value();
    request.title = drivesPresenter::chooseAccessibleLabel(mounted, driveNumber);
    request.nameFilters = drivesPresenter::diskImageFilters();
    request.remembered = drivesPresenter::diskImageChooserKind;
    // The answer may come after the panel is gone, so the callback holds a QPointer rather than a
    // bare this. An empty list inserts nothing, and of several paths only the first is used.
    context_.prompts().choose(window(), request,
                              [panel = QPointer(this), driveNumber](const QStringList& paths) {
                                  if (panel && !paths.isEmpty()) {
                                      panel->actions_->insertDisk(driveNumber, paths.constFirst());
                                  }
                              });
}

void DrivesPanelView::confirmReload(int driveNumber) {
    platform::Alert alert;
    alert.title = drivesPresenter::reloadAlertTitle;
    alert.message = drivesPresenter::reloadAlertMessage;
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Reload")};
    alert.style = platform::Alert::Style::warning;
    // Reloading discards the guest's changes, so both the default button and Escape point to index
    // 0, Cancel. The callback acts only on index 1, so these numbers must change along with the
    // order of the buttons.
    alert.defaultButton = 0;
    alert.escapeButton = 0;
    context_.prompts().alert(window(), alert, [panel = QPointer(this), driveNumber](int button) {
        if (panel && button == 1) {
            panel->actions_->reloadDisk(driveNumber);
        }
    });
}
