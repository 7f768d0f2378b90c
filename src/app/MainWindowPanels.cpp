/*
 * Builds the factories that later create the main window's panels and the printer preferences
 * pane. Nothing is constructed up front: each factory makes a new widget when it is called and
 * hands the caller a raw pointer. The simple panels need little more than the window's context,
 * while the system view is also wired to the root view in both directions.
 */
#include "app/MainWindowPanels.h"

#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PrinterView.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/Settings/TessarinePrinterPreferences.h"
#include "ui/SystemView/TessarineSystemView.h"

ContentViewPanels makeMainWindowPanels(const ViewContext& context) {
    // Captures a copy of the context, because this callback is copied into panels that live on
    // after this function returns.
    const std::function<void()> openSettings = [context] { context.windows().open(windowId::settings); };
    // Each factory is given the window's context, which carries the session, not the application's.
    ContentViewPanels panels;
    panels.disks = [](ContentView& root, const ViewContext& window) -> QWidget* {
        // The companion is reached through the root view, not through the context.
        return new DrivesPanelView(window, &root.companion());
    };
    panels.terminal = [](ContentView&, const ViewContext& window) -> QWidget* {
        return new VirtualWindowPanelView(window);
    };
    panels.printer = [openSettings](ContentView&, const ViewContext& window) -> QWidget* {
        return new PrinterView(window, openSettings);
    };
    panels.midi = [](ContentView&, const ViewContext& window) -> QWidget* { return new MIDIView(window); };
    panels.diagnostics = [](ContentView&, const ViewContext& window) -> QWidget* {
        return new DiagnosticsPage(window);
    };
    panels.systemView = [openSettings](ContentView& root, const ViewContext& window) -> QWidget* {
        TessarineSystemView::Actions actions;
        // These actions hold root by reference, so they may run only while the root view exists.
        actions.openConnection = [&root] { root.openConnection(); };
        actions.openLibrary = [&root] { root.openLibrary(); };
        actions.openHelp = [&root] { root.openHelp(); };
        actions.openSettings = openSettings;
        auto* view = new TessarineSystemView(window, &root.companion(), actions, root.makeSceneControls());
        // The root view owns the open device: the scene follows it, and a click in the scene sets it.
        view->setTarget(root.systemTarget());
        // The view is the connection's context object: once it is destroyed, root's later changes
        // no longer reach the lambda and its captured pointer.
        QObject::connect(&root, &ContentView::systemTargetChanged, view,
                         [view](const OptionalSystemTarget& target) { view->setTarget(target); });
        // Connected after the initial setTarget(), so copying root's target into the new view is
        // not reported back to root.
        QObject::connect(view, &TessarineSystemView::targetChanged, &root,
                         [view, &root] { root.setSystemTarget(view->target()); });
        return view;
    };
    return panels;
}

std::function<QWidget*()> makePrinterPreferencesPane(const ViewContext& context,
                                                     std::string documentsFolder) {
    // The closure owns its context and folder, and passes the folder on without moving from it, so
    // it can be called repeatedly.
    return [context, documentsFolder = std::move(documentsFolder)] {
        return new TessarinePrinterPreferences(context, documentsFolder);
    };
}
