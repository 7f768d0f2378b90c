#pragma once

#include "editor/DiskEditorHost.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DiskEditorWidgetUI;
#include "editor/DiskImageEditorModel.h"
class DiskImageEditorWindow;

// The program's one disk editor window. `edit` begins a session on the given host (the editor
// host of the drive's connection document), opens the working copy off the main thread and
// shows the window; a second request while opening or open only raises the window. The window's
// close button runs the model's close; the window goes when the model has finished (apply or
// close). `prepareToQuit` is the application's quit check.
//
// The application calls, before quitting: `if (!editorAllowsQuit()) return;` (refused with an
// alert). The companion integration calls `DiskImageEditorCoordinator::shared().edit(drive, host)`.
class DiskImageEditorCoordinator : public QObject {
    Q_OBJECT

  public:
    static DiskImageEditorCoordinator& shared();

    void edit(int drive, std::shared_ptr<DiskEditorHost> host);
    // True when no editor is open or opening; otherwise raises the window, explains why in an
    // alert and answers false.
    bool prepareToQuit();
    // The window's close button: starts the model's close when it is idle.
    void windowShouldClose();

    bool opening() const { return opening_; }
    DiskImageEditorModel* editor() const { return editor_; }
    DiskImageEditorWindow* window() const { return window_; }

  signals:
    // An editor window opened or went away.
    void editorChanged();

  private:
    DiskImageEditorCoordinator() = default;
    QCoro::Task<> openTask(int drive, std::shared_ptr<DiskEditorHost> host);
    QCoro::Task<> present(DiskEditorSession session, std::shared_ptr<DiskEditorHost> host);
    void show(std::unique_ptr<DiskImageEditorModel> model);
    void finish();
    void showError(const QString& message);

    bool opening_ = false;
    QPointer<DiskImageEditorModel> editor_;
    QPointer<DiskImageEditorWindow> window_;
    std::shared_ptr<DiskEditorWidgetUI> ui_;
};

// The quit check of the application: `DiskImageEditorCoordinator::shared().prepareToQuit()`.
bool editorAllowsQuit();
