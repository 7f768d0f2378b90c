#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/UserDefaults.h"
#include "Model/Engine/TessarineHost.h"
#include "ViewTestSupport.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/SessionObserver.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PrinterView.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/SystemView/TessarineSystemView.h"

// The panels and the System view in the root view, put together the way the application does, for
// people to look at (each page of the Full presentation and the System presentation).
TEST(MainWindowComposition, EveryPageWithItsPanels) {
    EngineEnvironment engine;
    auto defaults = UserDefaults::inMemory();
    SerialPortWatcher ports({SerialPortWatcher::Mode::polling, std::chrono::hours(1)});
    TessarineDocument document(engine.hostEnvironment(), engine.serialPorts,
                               TessarineDocument::ConnectionType::serial);
    QTemporaryDir folder;
    const QString games = folder.filePath("games.dsk");
    QFile file(games);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(161280, '\0'));
    file.close();
    document.serialDriver().host().insertVirtualDisk(0, games.toStdString());
    document.serialDriver().host().appendLogLine(
        "Serial port /dev/ttyUSB0 not present, waiting for it to appear");

    ContentViewPanels panels;
    panels.disks = [](ContentView& root, SessionObserver& session) -> QWidget* {
        return new DrivesPanelView(session.host(), session.document(), &root.companion());
    };
    panels.terminal = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new VirtualWindowPanelView(session.host());
    };
    panels.printer = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new PrinterView(session.host(), {});
    };
    panels.midi = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new MIDIView(session.host());
    };
    panels.diagnostics = [](ContentView&, SessionObserver& session) -> QWidget* {
        return new DiagnosticsPage(session.host(), session.document());
    };
    panels.systemView = [defaults](ContentView& root, SessionObserver& session) -> QWidget* {
        auto* view = new TessarineSystemView(session.host(), session.document(), defaults, &root.companion(),
                                             {}, root.makeSceneControls());
        QObject::connect(&root, &ContentView::systemTargetChanged, view,
                         [view](const OptionalSystemTarget& target) { view->setTarget(target); });
        QObject::connect(view, &TessarineSystemView::targetChanged, &root,
                         [view, &root] { root.setSystemTarget(view->target()); });
        return view;
    };
    ContentView root(document, *defaults, ports, {}, panels);
    viewTest::present(&root, QSize(1180, 760));
    viewTest::screenshot(&root, "main-system");
    root.openDevice(TessarineSystemTarget::forDrive(0));
    viewTest::settle();
    auto* system = root.findChild<TessarineSystemView*>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->target(), OptionalSystemTarget(TessarineSystemTarget::forDrive(0)));
    EXPECT_NE(system->popover(), nullptr);
    viewTest::screenshot(&root, "main-system-drive-popover");
    root.setPresentation(TessarinePresentation::full);
    viewTest::settle();
    EXPECT_FALSE(root.systemTarget().has_value());
    for (TessarinePage page : {TessarinePage::disks, TessarinePage::terminal, TessarinePage::printer,
                               TessarinePage::midi, TessarinePage::diagnostics}) {
        root.showFull(page);
        viewTest::settle();
        viewTest::screenshot(&root, QStringLiteral("main-full-") + QString::number(static_cast<int>(page)));
    }
}
