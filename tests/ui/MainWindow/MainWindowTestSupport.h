#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/MainWindow/ContentView.h"

// Writes a picture of the widget to $TESSARINE_SCREENSHOT_DIR/<name>.png when that is set.
inline void saveScreenshot(QWidget& widget, const char* name) {
    viewTest::screenshot(&widget, name);
}

// One session document and its session on the real event loop, with in-memory user defaults and a port
// watcher that only polls (rarely), and the root view over it.
struct MainWindowFixture {
    EngineEnvironment engine;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    FakeViewContext context{defaults};
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document{engine.hostEnvironment(), engine.serialPorts,
                               TessarineDocument::ConnectionType::serial};
    // The document's session, as the workspace keeps one for each document.
    TessarineSession session{document};
    int profilesShown = 0;
    std::unique_ptr<ContentView> view;

    // The transport picker's switch, done at once as the workspace would when it may.
    void makeView(const ContentViewPanels& panels = {},
                  const std::function<void(ContentView::Actions&)>& adjust = {}) {
        ContentView::Actions actions;
        actions.showProfiles = [this] { ++profilesShown; };
        actions.changeTransport = [this](TessarineDocument::ConnectionType type) {
            document.setConnectionType(type);
        };
        if (adjust) {
            adjust(actions);
        }
        view = std::make_unique<ContentView>(context.context().withSession(session), ports, actions, panels);
        view->resize(1180, 720);
        view->show();
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 15000); }

    template <typename T> T* find(const QString& name) const {
        // The connection sheet is a child of the view: its controls are found as well.
        return view->findChild<T*>(name);
    }
};
