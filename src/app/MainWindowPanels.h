#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/MainWindow/ContentViewPanels.h"
#include "ui/Settings/TessarineSettingsView.h"

#include "ui/Kit/ViewContext.h"

// The panels the main window's pages show, bound to the session's active host, and the panes
// other areas add to the settings window. Their prompts, defaults and windows come from `context`.
ContentViewPanels makeMainWindowPanels(const ViewContext& context);
// The printer pane of the settings window, on the context's user defaults and the documents folder.
std::function<QWidget*()> makePrinterPreferencesPane(const ViewContext& context, std::string documentsFolder);
