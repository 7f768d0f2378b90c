#pragma once

#include "Companion/Integration/CompanionEditorHost.h"
#include "Companion/Integration/SessionKey.h"
#include "editor/DiskEditorCompanion.h"
#include "editor/DiskEditorDocument.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class DiskEditorUI;
class TessarineCompanion;
class TessarineEditorHost;

// Joins the disk editor to the companion integration: the companion object makes one served-drive
// editor host per registered session through factory(), and the editor hosts read availability, the
// session's window, the files in use and report lease changes through this object. Main thread only.
class CompanionEditorBridge final : public DiskEditorCompanion,
                                    public std::enable_shared_from_this<CompanionEditorBridge> {
  public:
    // The editor's alerts and panels on a session window (the widget layer makes them).
    using WindowUI = std::function<std::shared_ptr<DiskEditorUI>(QObject* window)>;
    // Opens the one editor window for a drive of the host, or brings the open one to the front.
    using Opener = std::function<void(std::int64_t drive, std::shared_ptr<TessarineEditorHost> host)>;

    CompanionEditorBridge(TessarineCompanion& companion, WindowUI windowUI, Opener open);

    // Made and installed in one step: the companion object then makes its editor hosts through it.
    static std::shared_ptr<CompanionEditorBridge> install(TessarineCompanion& companion, WindowUI windowUI,
                                                          Opener open);

    CompanionEditorHostFactory factory();

    bool editorAvailable() const override;
    std::shared_ptr<DiskEditorUI> window(const DiskEditorDocument& document) const override;
    QList<QUrl> assignedURLs(const VirtualDrive* excluding) const override;
    void editorLeasesChanged() override;

    // The editor's view of a registered session, while its editor host exists.
    std::shared_ptr<DiskEditorDocument> editorDocument(const SessionKey& session) const;

  private:
    class ServedDriveEditor;
    struct Made {
        SessionKey session;
        std::weak_ptr<DiskEditorDocument> editorDocument;
    };

    std::unique_ptr<CompanionEditorHost> makeHost(CompanionSession& session);
    void forget(const DiskEditorDocument* document);

    QPointer<TessarineCompanion> companion_;
    WindowUI windowUI_;
    Opener open_;
    std::map<const DiskEditorDocument*, Made> made_;
};
