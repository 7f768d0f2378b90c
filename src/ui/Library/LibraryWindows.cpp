#include "ui/Library/LibraryWindows.h"

#include "Companion/CompanionClient.h"
#include "Companion/CompanionLibraryAccess.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Library/LibraryWindow.h"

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
    auto owner = std::make_shared<QPointer<LibraryWindowController>>();
    // The opening the registry's next library window is made for; none outside an opening, so the
    // registry makes the window only when the controller asks.
    auto next = std::make_shared<std::optional<LibraryWindowController::Opening>>();
    registry.add(
        windowId::library,
        [context, &scheduler, owner, next, link = QPointer<TessarineCompanion>(&companion)]() -> QWidget* {
            if (!*next) {
                return nullptr;
            }
            // The library's calls check the service against the companion application found or chosen.
            CompanionTransport::Configuration configuration = CompanionValidation::configuration(true);
            configuration.peerDesktopEntry = link ? link->peerDesktopEntry() : std::string();
            auto access =
                std::make_shared<CompanionLibraryTransportAccess>(CompanionTransport::Client(configuration));
            auto* window = new LibraryWindow(std::move(access), std::move(**next), scheduler, context);
            next->reset();
            new CloseWatch(window, owner->data());
            return window;
        });

    LibraryWindowController::Services services;
    services.startup = LibraryServiceStartup::Ports::standard(std::move(shortVersion));
    // The registry shows the window (centred over the main window the first time) and raises it later.
    services.open = [&registry, next](LibraryWindowController::Opening opening) {
        *next = std::move(opening);
        auto* window = dynamic_cast<LibraryWindow*>(registry.open(windowId::library));
        next->reset();
        return LibraryWindowController::Made{window, window ? &window->model() : nullptr};
    };
    services.present = [&registry](QObject*) { registry.open(windowId::library); };
    services.close = [](QObject* window) {
        if (auto* widget = qobject_cast<QWidget*>(window)) {
            widget->close();
        }
    };
    auto controller = std::make_unique<LibraryWindowController>(companion, std::move(services));
    *owner = controller.get();
    LibraryWindowController* made = controller.get();
    // A window that is gone or on its way out is forgotten, so the next opening makes a new one.
    made->setStateChanged([made, &registry] {
        if (!made->window()) {
            registry.forget(windowId::library);
        }
    });
    return controller;
}
