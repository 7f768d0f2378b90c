/*
 * Joins the companion's editor bridge to the widget editor through two callbacks: one makes the
 * editor's user interface for a window, the other passes a drive and its host to the coordinator.
 */
#include "ui/Companion/CompanionEditorWindows.h"

#include "editor/TessarineEditorHost.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h"

#include <QWidget>

std::shared_ptr<CompanionEditorBridge> installEditorWindows(TessarineCompanion& companion,
                                                            DiskImageEditorCoordinator& editors,
                                                            const ViewContext& context) {
    // The context is copied into the first callback, so the caller's own need not outlive this
    // call.
    return CompanionEditorBridge::install(
        companion,
        [context](QObject* window) -> std::shared_ptr<DiskEditorUI> {
            // A null pointer or an object that is not a widget gives null here, and the bridge
            // then receives no user interface.
            auto* widget = qobject_cast<QWidget*>(window);
            return widget ? std::make_shared<DiskEditorUI>(widget, context.sharedPrompts()) : nullptr;
        },
        [&editors](std::int64_t drive, std::shared_ptr<TessarineEditorHost> host) {
            editors.edit(int(drive), std::move(host));
        });
}
