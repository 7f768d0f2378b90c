/*
 * Gives each companion session an editor host and answers the disk editor's questions about that
 * session. The factory handed to the companion calls makeHost(), which creates a document that
 * looks its session up anew, an editor host on top of it, and a ServedDriveEditor that owns both.
 * made_ maps the document's address back to its session key, and the ServedDriveEditor's
 * destructor removes that entry. The companion is held through a QPointer, so queries after its
 * destruction give empty answers.
 */
#include "Companion/Integration/CompanionEditorBridge.h"

#include "Companion/Integration/TessarineCompanion.h"
#include "editor/DiskEditorUI.h"
#include "editor/TessarineEditorHost.h"

// The editor side of one registered session: its editor host, opened through the bridge's opener.
class CompanionEditorBridge::ServedDriveEditor final : public CompanionEditorHost {
  public:
    ServedDriveEditor(std::weak_ptr<CompanionEditorBridge> bridge,
                      std::shared_ptr<DiskEditorDocument> document, std::shared_ptr<TessarineEditorHost> host)
        : bridge_(std::move(bridge)), document_(std::move(document)), host_(std::move(host)) {}
    // document_ is still alive here, so its address cannot yet belong to a newer document whose
    // entry would be erased by mistake.
    ~ServedDriveEditor() override {
        if (auto bridge = bridge_.lock()) {
            bridge->forget(document_.get());
        }
    }
    // Does nothing once the bridge is gone or when no opener was given.
    void edit(std::int64_t driveNumber) override {
        auto bridge = bridge_.lock();
        if (bridge && bridge->open_) {
            bridge->open_(driveNumber, host_);
        }
    }

  private:
    std::weak_ptr<CompanionEditorBridge> bridge_;
    std::shared_ptr<DiskEditorDocument> document_;
    std::shared_ptr<TessarineEditorHost> host_;
};

CompanionEditorBridge::CompanionEditorBridge(TessarineCompanion& companion, WindowUI windowUI, Opener open)
    : companion_(&companion), windowUI_(std::move(windowUI)), open_(std::move(open)) {}

std::shared_ptr<CompanionEditorBridge> CompanionEditorBridge::install(TessarineCompanion& companion,
                                                                      WindowUI windowUI, Opener open) {
    // The bridge must be owned by a shared_ptr, because factory() and makeHost() obtain pointers
    // to it from itself. The caller has to keep the result: the factory holds only a weak pointer.
    auto bridge = std::make_shared<CompanionEditorBridge>(companion, std::move(windowUI), std::move(open));
    companion.setEditorHostFactory(bridge->factory());
    return bridge;
}

CompanionEditorHostFactory CompanionEditorBridge::factory() {
    std::weak_ptr<CompanionEditorBridge> weak = weak_from_this();
    // Returns null once the bridge is gone, so whoever calls the factory must accept a session
    // without an editor host.
    return [weak](CompanionSession& session) -> std::unique_ptr<CompanionEditorHost> {
        auto bridge = weak.lock();
        return bridge ? bridge->makeHost(session) : nullptr;
    };
}

std::unique_ptr<CompanionEditorHost> CompanionEditorBridge::makeHost(CompanionSession& session) {
    const SessionKey key = session.key();
    QPointer<TessarineCompanion> companion = companion_;
    // Asked afresh at every step of the editor: the host the session serves now, none once the
    // session is gone or unregistered.
    auto document = std::make_shared<FunctionDiskEditorDocument>([companion, key]() -> TessarineHost* {
        CompanionSession* current = companion ? companion->session(key) : nullptr;
        return current ? &current->currentHost() : nullptr;
    });
    auto host = std::make_shared<TessarineEditorHost>(document, shared_from_this());
    // The entry holds the document weakly; the map does not prolong its life.
    made_[document.get()] = Made{key, document};
    return std::make_unique<ServedDriveEditor>(weak_from_this(), document, host);
}

void CompanionEditorBridge::forget(const DiskEditorDocument* document) {
    made_.erase(document);
}

bool CompanionEditorBridge::editorAvailable() const {
    return companion_ && companion_->editorAvailable();
}

std::shared_ptr<DiskEditorUI> CompanionEditorBridge::window(const DiskEditorDocument& document) const {
    // The document serves only as an address to look up. An unknown document, a missing companion
    // or window function, and a session without a window all give null.
    auto found = made_.find(&document);
    if (found == made_.end() || !companion_ || !windowUI_) {
        return nullptr;
    }
    QObject* sessionWindow = companion_->window(found->second.session);
    return sessionWindow ? windowUI_(sessionWindow) : nullptr;
}

QList<QUrl> CompanionEditorBridge::assignedURLs(const VirtualDrive* excluding) const {
    return companion_ ? companion_->assignedURLs(excluding) : QList<QUrl>();
}

void CompanionEditorBridge::editorLeasesChanged() {
    if (companion_) {
        companion_->notifyChanged();
    }
}

std::shared_ptr<DiskEditorDocument> CompanionEditorBridge::editorDocument(const SessionKey& session) const {
    // The map is ordered by document address, so finding a session takes a walk through it. A null
    // key matches nothing, even an entry whose own key is null, and an expired document gives
    // null.
    for (const auto& [key, made] : made_) {
        if (session && made.session == session) {
            return made.editorDocument.lock();
        }
    }
    return nullptr;
}
