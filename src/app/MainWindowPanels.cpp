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
#include "ui/Windows/TessarineHelp.h"

ContentViewPanels makeMainWindowPanels(std::shared_ptr<UserDefaults> defaults,
                                       std::function<void()> openSettings) {
    ContentViewPanels panels;
    // No companion integration yet: the drives panel shows its companion actions as not installed.
    panels.disks = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new DrivesPanelView(session.host(), session.document(), nullptr);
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
        actions.openHelp = [] { TessarineHelp::shared().show(); };
        actions.openSettings = openSettings;
        actions.showFull = [&root](const QString& page) {
            root.showFull(page == QStringLiteral("diagnostics") ? TessarinePage::diagnostics
                                                                : TessarinePage::terminal);
        };
        auto* view = new TessarineSystemView(session.host(), session.document(), defaults, nullptr, actions);
        // Back in the Full presentation no device popover stays pending.
        QObject::connect(&root, &ContentView::presentationChanged, view,
                         [view](TessarinePresentation presentation) {
                             if (presentation == TessarinePresentation::full) {
                                 view->setTarget(std::nullopt);
                             }
                         });
        return view;
    };
    return panels;
}

std::function<QWidget*()> makePrinterPreferencesPane() {
    return [] { return new TessarinePrinterPreferences(UserDefaults::standard()); };
}
