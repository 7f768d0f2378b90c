#pragma once

#include "editor/DiskEditorHost.h"

#include <QObject>
#include <QPointer>

#include <memory>

class DiskEditorUI;
#include "editor/DiskImageEditorModel.h"
#include "ui/Kit/ViewContext.h"
class DiskImageEditorWindow;
class QWidget;

// The program's one disk editor window, made by the context's window registry. `edit` begins a
// session on the given host (the editor host of the drive's connection document), opens the working
// copy off the main thread and has the registry make and show the window; a second request while
// opening or open only raises the window. The window's close button runs the model's close; the
// window goes when the model has finished (apply or close). `prepareToQuit` is the application's
// quit check (refused with an alert). The application makes one and hands it to the companion
// integration.
class DiskImageEditorCoordinator : public QObject {
    Q_OBJECT

  public:
    explicit DiskImageEditorCoordinator(const ViewContext& context, QObject* parent = nullptr);
    ~DiskImageEditorCoordinator() override;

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
    QCoro::Task<> openTask(int drive, std::shared_ptr<DiskEditorHost> host);
    QCoro::Task<> present(DiskEditorSession session, std::shared_ptr<DiskEditorHost> host);
    void show(std::unique_ptr<DiskImageEditorModel> model);
    QWidget* makeWindow();
    void finish();
    void showError(const QString& message);

    ViewContext context_;
    // The model the registry's next window is made for.
    std::unique_ptr<DiskImageEditorModel> pending_;
    bool opening_ = false;
    QPointer<DiskImageEditorModel> editor_;
    QPointer<DiskImageEditorWindow> window_;
    std::shared_ptr<DiskEditorUI> ui_;
};
