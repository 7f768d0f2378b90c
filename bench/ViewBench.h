#pragma once

// Pieces shared by the benchmarks that measure a view: the main thread's CPU time spent inside one
// view, and a document with its session and a view context on the offscreen platform.

#include <QApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <time.h>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "EventLoopBench.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"

namespace bench {

inline double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Adds up the main-thread CPU time spent inside the view: its events here, its slots through
// enter() and leave(). Work nested in what is already counted is counted once.
class ViewClockApplication : public QApplication {
  public:
    using QApplication::QApplication;

    QWidget* view = nullptr;
    double seconds = 0;

    void enter() {
        if (depth_++ == 0) {
            started_ = threadSeconds();
        }
    }
    void leave() {
        if (--depth_ == 0) {
            seconds += threadSeconds() - started_;
        }
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0 || !belongsToView(receiver)) {
            return QApplication::notify(receiver, event);
        }
        enter();
        const bool handled = QApplication::notify(receiver, event);
        leave();
        return handled;
    }

  private:
    bool belongsToView(QObject* receiver) const {
        if (view == nullptr) {
            return false;
        }
        if (receiver == static_cast<QObject*>(view->windowHandle())) {
            return true;
        }
        for (QObject* object = receiver; object != nullptr; object = object->parent()) {
            if (object == view) {
                return true;
            }
        }
        return false;
    }

    int depth_ = 0;
    double started_ = 0;
};

// A serial document on the program's own engine services with detailed logging on, its session,
// and the view context that views of it take.
struct ViewedDocument {
    ViewedDocument()
        : document({engine.scheduler, engine.clock, console, {}, {}}, engine.serialPorts,
                   TessarineDocument::ConnectionType::serial),
          session(document),
          context(ViewContext(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), windows)
                      .withSession(session)) {
        document.setDetailedOpcodeLogging(true);
    }
    TessarineHost& host() { return document.serialDriver().host(); }

    EngineEnvironment engine;
    QuietConsole console;
    TessarineDocument document;
    TessarineSession session;
    WindowRegistry windows;
    ViewContext context;
};

} // namespace bench
