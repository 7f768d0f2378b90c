#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "updates/AppUpdateController.h"
#include <functional>
#include <memory>

#include "ui/Kit/ViewContext.h"
#include "updates/AppUpdateUserInterface.h"

// The update controller's windows on Qt Widgets: alerts through the given prompts (window-modal on
// the active window when it has no modal child, application-modal otherwise), addresses opened in
// the browser through them (https only), the Updates & Privacy window made once, and the launch-check
// conditions read from the application's state.
class AppUpdateWidgetUserInterface : public QObject, public AppUpdateUserInterface {
    Q_OBJECT
  public:
    // The Updates & Privacy window is made and raised by the context's registry; alerts and opened
    // addresses go through its prompts.
    explicit AppUpdateWidgetUserInterface(const ViewContext& context, QObject* parent = nullptr);
    ~AppUpdateWidgetUserInterface() override;

    // The controller whose pane the Updates & Privacy window shows.
    void setController(AppUpdateController* controller) { controller_ = controller; }

    platform::Prompts& prompts() override { return context_.prompts(); }
    QObject* alertWindow() const override;
    void openURL(const QUrl& url) override;
    void showSettings() override;
    bool readyForLaunchCheck() const override;
    void watchForLaunchCheck(std::function<void()> attempt) override;

    // The Updates & Privacy window, once made.
    QWidget* settingsWindow() const;

  private:
    QWidget* makeSettingsWindow();

    ViewContext context_;
    QPointer<AppUpdateController> controller_;
};
