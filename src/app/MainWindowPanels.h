#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/MainWindow/ContentViewPanels.h"
#include "ui/Settings/TessarineSettingsView.h"

class UserDefaults;

// The panels the main window's pages show, bound to the session's active host, and the panes
// other areas add to the settings window. openSettings opens (or raises) the settings window.
ContentViewPanels makeMainWindowPanels(std::shared_ptr<UserDefaults> defaults,
                                       std::function<void()> openSettings);
// The printer pane of the settings window, on the application's user defaults and documents folder.
std::function<QWidget*()> makePrinterPreferencesPane(std::shared_ptr<UserDefaults> defaults,
                                                     std::string documentsFolder);
