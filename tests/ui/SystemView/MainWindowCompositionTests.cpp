#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/MainWindow/ContentView.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/TessarinePageTabs.h"
#include "ui/Panels/DiagnosticsPage.h"
#include "ui/Panels/DriveRowView.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PrinterView.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/Panels/VirtualWindowTextView.h"
#include "ui/SystemView/TessarineSystemView.h"

namespace {

// The panels and the System view in the root view, put together the way the application does.
struct Composition {
    EngineEnvironment engine;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeViewContext context{defaults};
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document{engine.hostEnvironment(), engine.serialPorts,
                               TessarineDocument::ConnectionType::serial};
    TessarineSession session{document};
    QTemporaryDir folder;
    std::unique_ptr<ContentView> root;

    Composition() {
        const QString games = folder.filePath("games.dsk");
        QFile file(games);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(161280, '\0'));
        file.close();
        host().insertVirtualDisk(0, games.toStdString());
        host().appendLogLine("Serial port /dev/ttyUSB0 not present, waiting for it to appear");

        ContentViewPanels panels;
        panels.disks = [](ContentView& root, const ViewContext& window) -> QWidget* {
            return new DrivesPanelView(window, &root.companion());
        };
        panels.terminal = [](ContentView&, const ViewContext& window) -> QWidget* {
            return new VirtualWindowPanelView(window);
        };
        panels.printer = [](ContentView&, const ViewContext& window) -> QWidget* {
            return new PrinterView(window, {});
        };
        panels.midi = [](ContentView&, const ViewContext& window) -> QWidget* {
            return new MIDIView(window);
        };
        panels.diagnostics = [](ContentView&, const ViewContext& window) -> QWidget* {
            return new DiagnosticsPage(window);
        };
        panels.systemView = [](ContentView& root, const ViewContext& window) -> QWidget* {
            auto* view = new TessarineSystemView(window, &root.companion(), {}, root.makeSceneControls());
            QObject::connect(&root, &ContentView::systemTargetChanged, view,
                             [view](const OptionalSystemTarget& target) { view->setTarget(target); });
            QObject::connect(view, &TessarineSystemView::targetChanged, &root,
                             [view, &root] { root.setSystemTarget(view->target()); });
            return view;
        };
        root = std::make_unique<ContentView>(context.context().withSession(session), ports,
                                             ContentView::Actions{}, panels);
        viewTest::present(root.get(), QSize(1180, 760));
    }
    ~Composition() {
        root.reset();
        QApplication::setPalette(lightPalette());
    }

    TessarineHost& host() { return document.serialDriver().host(); }
};

// The widgets of the shown page (and the bars around it) that carry a text.
std::vector<QWidget*> textsShown(QWidget* root) {
    std::vector<QWidget*> texts;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root) || widget->width() == 0 || widget->height() == 0) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(widget);
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if ((label && !label->text().isEmpty()) || (button && !button->text().isEmpty())) {
            texts.push_back(widget);
        }
    }
    return texts;
}

} // namespace

// Each page of the Full presentation and the System presentation, for people to look at.
TEST(MainWindowComposition, EveryPageWithItsPanels) {
    Composition c;
    ContentView& root = *c.root;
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
    // The dark appearance, switched while the window is open.
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    root.showFull(TessarinePage::disks);
    viewTest::settle();
    viewTest::screenshot(&root, "main-full-disks-dark");
    root.showFull(TessarinePage::midi);
    viewTest::settle();
    viewTest::screenshot(&root, "main-full-midi-dark");
    root.setPresentation(TessarinePresentation::system);
    viewTest::settle();
    viewTest::screenshot(&root, "main-system-dark");
}

// The texts that keep their size at every text scale: the drive rows and the caption beside
// Locate Yarrow Rozo…, which stay as compact as they are drawn while the page around them grows.
bool keepsItsSize(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const DriveRowView*>(w) ||
            w->objectName() == QLatin1String("tessarine-locate-caption")) {
            return true;
        }
    }
    return false;
}

// Bigger Text three times (100 % to 145 %): on every page of the Full presentation and in the bars
// around it every text grows, except the drive rows and their caption, which keep their size.
TEST(MainWindowComposition, TextsFollowTheTextSizeExceptTheDriveRows) {
    Composition c;
    ContentView& root = *c.root;
    root.setPresentation(TessarinePresentation::full);
    c.host().virtualSerial().openVirtualWindow(0x81);
    c.host().appendLogLine("Mounted games.dsk in drive 0");
    int kept = 0;
    for (TessarinePage page : {TessarinePage::disks, TessarinePage::terminal, TessarinePage::printer,
                               TessarinePage::midi, TessarinePage::diagnostics}) {
        setTextScale(&root, 1.0);
        root.showFull(page);
        viewTest::settle();
        std::vector<std::pair<QPointer<QWidget>, int>> normal;
        for (QWidget* widget : textsShown(&root)) {
            normal.emplace_back(widget, QFontInfo(widget->font()).pixelSize());
        }
        ASSERT_FALSE(normal.empty());
        setTextScale(&root, 1.45);
        viewTest::settle();
        for (const auto& [widget, size] : normal) {
            if (!widget) {
                continue;
            }
            const int now = QFontInfo(widget->font()).pixelSize();
            const std::string name = TessarinePages::title(page).toStdString() + ": " +
                                     (widget->objectName().isEmpty() ? widget->metaObject()->className()
                                                                     : widget->objectName().toStdString());
            if (keepsItsSize(widget)) {
                ++kept;
                EXPECT_EQ(now, size) << name << " grows to " << now << " px";
            } else {
                EXPECT_GT(now, size) << name << " stays at " << size << " px";
            }
        }
        viewTest::screenshot(&root,
                             QStringLiteral("main-full-145-") + QString::number(static_cast<int>(page)));
    }
    // The drive row's name, status, lamps, buttons and details, and the caption.
    EXPECT_GE(kept, 10);
}

// The /Z terminal fills the page below the window picker and shows that it has the keyboard.
TEST(MainWindowComposition, TheTerminalFillsItsPage) {
    Composition c;
    ContentView& root = *c.root;
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    c.host().virtualSerial().openVirtualWindow(0x81);
    const std::string prompt = "OS9: dir\r\nDirectory of .\r\nCMDS  DEFS  SYS  USR\r\nOS9: ";
    c.host().virtualSerial().appendVirtualWindowOutput(
        ByteView(reinterpret_cast<const std::uint8_t*>(prompt.data()), prompt.size()), 0x81);
    // By keyboard or pointer on its tab, as a person chooses the page.
    root.setPresentation(TessarinePresentation::full);
    viewTest::settle();
    QPushButton* tab = root.findChild<TessarinePageTabs*>()->tab(TessarinePage::terminal);
    tab->setFocus();
    tab->click();
    viewTest::settle();
    auto* panel = root.findChild<VirtualWindowPanelView*>();
    ASSERT_NE(panel, nullptr);
    // Choosing the page gives the terminal the keyboard.
    EXPECT_TRUE(panel->terminal()->hasFocus());
    auto* scroll = root.findChild<QScrollArea*>(mainWindowId::pageScroll);
    ASSERT_NE(scroll, nullptr);
    const QWidget* card = panel->terminal()->parentWidget();
    const int cardBottom = card->mapTo(scroll->viewport(), QPoint(0, card->height())).y();
    // Down to the page's bottom margin (20) and the card's padding (14), not a fixed 150 points.
    EXPECT_GT(card->height(), VirtualWindowPanelView::terminalHeight + 100);
    EXPECT_GE(cardBottom, scroll->viewport()->height() - 40);
    viewTest::screenshot(&root, "main-full-terminal-focused");
    QApplication::setPalette(darkPalette());
    viewTest::settle();
    viewTest::screenshot(&root, "main-full-terminal-focused-dark");
}

// A page scrolled down does not hand its offset to the next page shown.
TEST(MainWindowComposition, AnotherPageStartsAtItsTop) {
    Composition c;
    ContentView& root = *c.root;
    root.resize(1180, 600);
    root.showFull(TessarinePage::diagnostics);
    viewTest::settle();
    auto* scroll = root.findChild<QScrollArea*>(mainWindowId::pageScroll);
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the Diagnostics page is taller than the window";
    bar->setValue(bar->maximum());
    root.showFull(TessarinePage::printer);
    viewTest::settle();
    EXPECT_EQ(bar->value(), 0);
}

// A guest that wrote a screenful and more before the Virtual Windows page was first shown: the page
// opens on the last lines and the prompt, and stays at the end while the user has not scrolled away.
TEST(MainWindowComposition, TheTerminalOpensOnItsLastLines) {
    std::string output;
    for (int line = 1; line <= 41; ++line) {
        output += "line " + std::to_string(line) + " of the listing\r\n";
    }
    output += "OS9: ";
    for (const auto& [scale, dark] :
         {std::pair{1.0, false}, std::pair{1.0, true}, std::pair{1.8, false}, std::pair{1.8, true}}) {
        const std::string when = std::to_string(scale) + (dark ? " dark" : " light");
        Composition c;
        ContentView& root = *c.root;
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        setTextScale(&root, scale);
        c.host().virtualSerial().openVirtualWindow(0x81);
        c.host().virtualSerial().appendVirtualWindowOutput(
            ByteView(reinterpret_cast<const std::uint8_t*>(output.data()), output.size()), 0x81);
        viewTest::settle();
        root.showFull(TessarinePage::terminal);
        viewTest::settle();
        auto* panel = root.findChild<VirtualWindowPanelView*>();
        ASSERT_NE(panel, nullptr);
        VirtualWindowTextView* terminal = panel->terminal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminal->toPlainText().endsWith("OS9: "); }, 2000)) << when;
        viewTest::settle();
        const auto endShows = [&] {
            QTextCursor end(terminal->document());
            end.movePosition(QTextCursor::End);
            return terminal->viewport()->rect().contains(terminal->cursorRect(end));
        };
        QScrollBar* bar = terminal->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 0) << "41 lines are more than the terminal shows";
        EXPECT_EQ(bar->value(), bar->maximum()) << when;
        EXPECT_TRUE(endShows()) << when;
        viewTest::screenshot(&root, QStringLiteral("main-full-terminal-first-shown-%1-%2")
                                        .arg(scale)
                                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        if (scale != 1.0 || dark) {
            continue;
        }
        // Laid out again at another size, taller or shorter, it keeps to the end.
        for (const int height : {900, 560}) {
            root.resize(1180, height);
            viewTest::settle();
            EXPECT_EQ(bar->value(), bar->maximum()) << height;
            EXPECT_TRUE(endShows()) << height;
        }
        // Scrolled away by the user, a new layout leaves the view where the user put it.
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        viewTest::settle();
        EXPECT_EQ(bar->value(), 0);
        root.resize(1180, 760);
        viewTest::settle();
        EXPECT_EQ(bar->value(), 0);
    }
}

// Switched live between light and dark, at the normal and the largest text size, every text, symbol,
// chevron and placeholder of the Virtual Disks page (a disk inserted, its details open) takes the new
// colours: nothing is left in the colours of the appearance before.
TEST(MainWindowComposition, TheDriveRowsTakeEveryColourOfALiveSwitch) {
    Composition c;
    ContentView& root = *c.root;
    root.showFull(TessarinePage::disks);
    viewTest::settle();
    auto* details = root.findChild<QPushButton*>(QStringLiteral("tessarine-drive-0-details"));
    ASSERT_NE(details, nullptr);
    details->click();
    viewTest::settle();
    ASSERT_TRUE(root.findChild<QLabel*>(QStringLiteral("tessarine-drive-0-path"))->isVisible());
    for (const double scale : {1.0, 1.8}) {
        setTextScale(&root, scale);
        const QString size = QStringLiteral("-") + QString::number(scale);
        for (const bool dark : {true, false}) {
            QApplication::setPalette(dark ? darkPalette() : lightPalette());
            viewTest::settle();
            const std::string when = std::string("at ") + std::to_string(scale) +
                                     (dark ? " after switching to dark" : " back in light");
            viewTest::expectReadable(&root, when);
            viewTest::screenshot(&root, QStringLiteral("main-full-disks-live-") +
                                            (dark ? QStringLiteral("dark") : QStringLiteral("light")) + size);
        }
    }
}
