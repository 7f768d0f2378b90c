#include "ui/Companion/CompanionEditorWindows.h"

#include "editor/TessarineEditorHost.h"
#include "ui/Editor/DiskEditorWidgetUI.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h"

#include <QWidget>

std::shared_ptr<CompanionEditorBridge> installEditorWindows(TessarineCompanion& companion) {
    return CompanionEditorBridge::install(
        companion,
        [](QObject* window) -> std::shared_ptr<DiskEditorUI> {
            auto* widget = qobject_cast<QWidget*>(window);
            return widget ? std::make_shared<DiskEditorWidgetUI>(widget) : nullptr;
        },
        [](std::int64_t drive, std::shared_ptr<TessarineEditorHost> host) {
            DiskImageEditorCoordinator::shared().edit(int(drive), std::move(host));
        });
}
