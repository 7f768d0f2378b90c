#include "app/MainWindowPanels.h"

#include "Drivers/UserDefaults.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/SessionObserver.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PrinterView.h"
#include "ui/Panels/TessarinePrinterPreferences.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/SystemView/TessarineSystemView.h"

ContentViewPanels makeMainWindowPanels(std::shared_ptr<UserDefaults> defaults,
                                       std::function<void()> openSettings) {
    ContentViewPanels panels;
    panels.disks = [](ContentView& root, SessionObserver& session) -> QWidget* {
        return new DrivesPanelView(session.host(), session.document(), &root.companion());
    };
    panels.terminal = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new VirtualWindowPanelView(session.host());
    };
    panels.printer = [openSettings](ContentView&, SessionObserver& session) -> QWidget* {
        return new PrinterView(session.host(), openSettings);
    };
    panels.midi = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new MIDIView(session.host());
    };
    panels.diagnostics = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new DiagnosticsPage(session.host(), session.document());
    };
    panels.systemView = [defaults, openSettings](ContentView& root, SessionObserver& session) -> QWidget* {
        TessarineSystemView::Actions actions;
        actions.openConnection = [&root] { root.openConnection(); };
        actions.openLibrary = [&root] { root.openLibrary(); };
        actions.openHelp = [&root] { root.openHelp(); };
        actions.openSettings = openSettings;
        auto* view = new TessarineSystemView(session.host(), session.document(), defaults, &root.companion(),
                                             actions, root.makeSceneControls());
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

std::function<QWidget*()> makePrinterPreferencesPane(std::shared_ptr<UserDefaults> defaults,
                                                     std::string documentsFolder) {
    return [defaults = std::move(defaults), documentsFolder = std::move(documentsFolder)] {
        return new TessarinePrinterPreferences(defaults, documentsFolder);
    };
}
