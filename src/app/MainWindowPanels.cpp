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
    const std::function<void()> openSettings = [context] { context.windows().open(windowId::settings); };
    ContentViewPanels panels;
    panels.disks = [context](ContentView& root, TessarineSession& session) -> QWidget* {
        return new DrivesPanelView(context, session, session.document(), &root.companion());
    };
    panels.terminal = [](ContentView&, TessarineSession& session) -> QWidget* {
        return new VirtualWindowPanelView(session);
    };
    panels.printer = [context, openSettings](ContentView&, TessarineSession& session) -> QWidget* {
        return new PrinterView(context, session, openSettings);
    };
    panels.midi = [](ContentView&, TessarineSession& session) -> QWidget* { return new MIDIView(session); };
    panels.diagnostics = [](ContentView&, TessarineSession& session) -> QWidget* {
        return new DiagnosticsPage(session, session.document());
    };
    panels.systemView = [context, openSettings](ContentView& root, TessarineSession& session) -> QWidget* {
        TessarineSystemView::Actions actions;
        actions.openConnection = [&root] { root.openConnection(); };
        actions.openLibrary = [&root] { root.openLibrary(); };
        actions.openHelp = [&root] { root.openHelp(); };
        actions.openSettings = openSettings;
        auto* view = new TessarineSystemView(context, session, session.document(), &root.companion(), actions,
                                             root.makeSceneControls());
        // The root view owns the open device: the scene follows it, and a click in the scene sets it.
        view->setTarget(root.systemTarget());
        QObject::connect(&root, &ContentView::systemTargetChanged, view,
                         [view](const OptionalSystemTarget& target) { view->setTarget(target); });
        QObject::connect(view, &TessarineSystemView::targetChanged, &root,
                         [view, &root] { root.setSystemTarget(view->target()); });
        return view;
    };
    return panels;
}

std::function<QWidget*()> makePrinterPreferencesPane(const ViewContext& context,
                                                     std::string documentsFolder) {
    return [context, documentsFolder = std::move(documentsFolder)] {
        return new TessarinePrinterPreferences(context, documentsFolder);
    };
}
