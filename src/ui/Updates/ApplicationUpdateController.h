#pragma once

#include <QObject>
#include <memory>

#include "common/UserDefaultsStore.h"
#include "ui/Kit/ViewContext.h"
#include "updates/AppUpdateIdentity.h"

class AppUpdateController;

// The application's one update controller: preferences over the user's store, an HTTPS client
// for the update host chosen at build time, and its windows on Qt Widgets (alerts, browser, the
// Updates & Privacy window). Its alerts and its window go through `context`. Owned by `parent`.
AppUpdateController* makeApplicationUpdateController(std::shared_ptr<common::UserDefaultsStore> defaults,
                                                     const ViewContext& context, AppUpdateIdentity identity,
                                                     QObject* parent);
