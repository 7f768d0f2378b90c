// Paint time of the whole System scene (pictures cached, as during drive-lamp pulses) at the main
// window's usual size, offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/HostObserver.h"
#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/SystemView/TessarineSystemView.h"

// Paints one view into an off-window image, first once to fill its picture cache and then 200
// times under the clock, and prints the mean time per paint. No event loop runs: each render()
// call paints synchronously before it returns.
int main(int argc, char** argv) {
    // A platform already named in the environment is kept. This must come before the QApplication,
    // which picks its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    EngineEnvironment engine;
    TessarineDocument document(engine.hostEnvironment(), engine.serialPorts,
                               TessarineDocument::ConnectionType::serial);
    TessarineSession session(document);
    WindowRegistry windows;
    const ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), windows);
    TessarineSystemView view(context.withSession(session), nullptr, {});
    view.resize(1180, 620);
    view.show();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image); // renders and caches the pictures once
    // Taken before the timed loop as the baseline: if the count printed at the end is equal, no
    // picture was rendered again while timing.
    const int first = view.pictures().renderCount();
    constexpr int frames = 200;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        view.render(&image);
    }
    // Nanoseconds to milliseconds, then per frame: 500,000,000 ns over 200 frames gives 2.5 ms.
    const double perFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6 / frames;
    std::printf("System scene %dx%d: %.3f ms per full paint with cached pictures (%d pictures rendered once, "
                "%d after %d frames)\n",
                view.width(), view.height(), perFrame, first, view.pictures().renderCount(), frames);
    return 0;
}
