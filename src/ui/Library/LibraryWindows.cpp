#include "ui/Library/LibraryWindows.h"

#include "Companion/CompanionClient.h"
#include "Companion/CompanionLibraryAccess.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Library/TessarineLibraryWindow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Tells the controller that its window is about to close.
class CloseWatch final : public QObject {
  public:
    CloseWatch(QWidget* window, LibraryWindowController* controller)
        : QObject(window), controller_(controller) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && controller_) {
            QPointer<LibraryWindowController> controller = controller_;
            QMetaObject::invokeMethod(
                controller, [controller, watched] { controller->windowWillClose(watched); },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QPointer<LibraryWindowController> controller_;
};

} // namespace

std::unique_ptr<LibraryWindowController> installLibraryWindow(TessarineCompanion& companion,
                                                              const ViewContext& context,
                                                              common::Scheduler& scheduler,
                                                              std::optional<QString> shortVersion) {
    WindowRegistry& registry = context.windows();
    auto pending = std::make_shared<QPointer<QWidget>>();
    LibraryWindowController::Services services;
    services.startup = LibraryServiceStartup::Ports::standard(std::move(shortVersion));
    services.access = [] {
        return std::make_shared<CompanionLibraryTransportAccess>(
            CompanionTransport::Client(CompanionValidation::configuration(true)));
    };
    services.scheduler = &scheduler;
    auto owner = std::make_shared<QPointer<LibraryWindowController>>();
    common::Scheduler* windowScheduler = &scheduler;
    services.makeWindow = [context, pending, owner,
                           windowScheduler](library::SoftwareLibraryModel& model,
                                            LibraryWindowController::DriveBinding drive) -> QObject* {
        QWidget* window = makeLibraryWindow(model, {std::move(drive.read), std::move(drive.write)}, context,
                                            *windowScheduler);
        new CloseWatch(window, owner->data());
        *pending = window;
        return window;
    };
    // The registry shows the window of the current opening (centred over the main window the first time)
    // and raises it later; it forgets a window that goes.
    registry.add(windowId::library, [pending]() -> QWidget* { return pending->data(); });
    services.present = [&registry](QObject*) { registry.open(windowId::library); };
    services.close = [&registry, pending](QObject* window) {
        if (auto* widget = qobject_cast<QWidget*>(window)) {
            widget->close();
        }
        registry.forget(windowId::library);
        *pending = nullptr;
    };
    auto controller = std::make_unique<LibraryWindowController>(companion, std::move(services));
    *owner = controller.get();
    LibraryWindowController* made = controller.get();
    made->setStateChanged([made, &registry, pending] {
        if (!made->window() && *pending) {
            registry.forget(windowId::library);
            *pending = nullptr;
        }
    });
    return controller;
}
