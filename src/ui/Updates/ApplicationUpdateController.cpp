/*
 * Assembles an update controller from its preferences, HTTP client and widget windows, so that the
 * caller has a single object to keep.
 */
#include "ui/Updates/ApplicationUpdateController.h"

#include "ui/Updates/AppUpdateWidgetUserInterface.h"
#include "updates/AppUpdateController.h"
#include "updates/AppUpdateHTTPClient.h"
#include "updates/AppUpdateHost.h"

AppUpdateController* makeApplicationUpdateController(std::shared_ptr<common::UserDefaultsStore> defaults,
                                                     const ViewContext& context, AppUpdateIdentity identity,
                                                     QObject* parent) {
    const QString host = updates::configuredUpdateHost();
    auto* controller = new AppUpdateController(
        std::make_unique<AppUpdatePreferences>(std::move(defaults)), std::move(identity),
        std::make_unique<AppUpdateHTTPClient>(updates::secureOrigin(host)), host, nullptr, parent);
    // The windows are a child of the controller and are deleted with it. Both links are set before
    // the controller is returned, because the settings window takes its controller from this
    // object.
    auto* windows = new AppUpdateWidgetUserInterface(context, controller);
    windows->setController(controller);
    controller->setUserInterface(windows);
    return controller;
}
