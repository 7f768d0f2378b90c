#pragma once

#include <QObject>
#include <memory>

#include "common/UserDefaultsStore.h"
#include "updates/AppUpdateIdentity.h"

class AppUpdateController;

// The application's one update controller: preferences over the user's store, an HTTPS client
// for the update host chosen at build time, and its windows on Qt Widgets (alerts, browser, the
// Updates & Privacy window). Owned by `parent`.
AppUpdateController* makeApplicationUpdateController(std::shared_ptr<common::UserDefaultsStore> defaults,
                                                     AppUpdateIdentity identity, QObject* parent);
