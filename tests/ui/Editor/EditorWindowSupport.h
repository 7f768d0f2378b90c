#pragma once

// The editor window on a real served drive: a protocol host with one drive, the editor host over
// it, a companion stand-in whose session window answers through the kit's fake prompts.

#include "EditorTestSupport.h"
#include "FakePrompts.h"
#include "HostTestSupport.h"
#include "ViewTestSupport.h"

#include "editor/DiskEditorUI.h"
#include "editor/DiskImageEditorModel.h"
#include "editor/TessarineEditorHost.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h"

#include <QApplication>
#include <QDeadlineTimer>

namespace editorWindowTest {

// The view context and the one editor coordinator of the running test; its fixture makes them.
struct EditorWindows {
    FakeViewContext prompts;
    DiskImageEditorCoordinator coordinator{prompts};

    EditorWindows() { current() = this; }
    ~EditorWindows() { current() = nullptr; }
    EditorWindows(const EditorWindows&) = delete;
    EditorWindows& operator=(const EditorWindows&) = delete;
    static EditorWindows*& current() {
        static EditorWindows* running = nullptr;
        return running;
    }
};

class SessionCompanion : public DiskEditorCompanion {
  public:
    QWidget sessionWindow;
    std::vector<TessarineHost*> hosts;

    bool editorAvailable() const override { return true; }
    std::shared_ptr<DiskEditorUI> window(const DiskEditorDocument&) const override {
        return std::make_shared<DiskEditorUI>(const_cast<QWidget*>(&sessionWindow),
                                              EditorWindows::current()->prompts.context().sharedPrompts());
    }
    QList<QUrl> assignedURLs(const VirtualDrive* excluding) const override {
        QList<QUrl> urls;
        for (TessarineHost* host : hosts)
            for (const auto& drive : host->virtualDrives())
                if (drive.get() != excluding && !drive->imagePath().empty())
                    urls.append(QUrl::fromLocalFile(QString::fromStdString(drive->imagePath())));
        return urls;
    }
    void editorLeasesChanged() override {}
};

// Runs the event loop until `done` holds (generous: the machine may be loaded).
template <typename Condition> bool waitUntil(Condition done) {
    QDeadlineTimer deadline(180000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

struct ServedDrive {
    HostFixture fixture;
    TemporaryFolder folder;
    std::shared_ptr<SessionCompanion> companion = std::make_shared<SessionCompanion>();
    std::shared_ptr<TessarineEditorHost> host;
    std::string path;
    std::shared_ptr<ServedDrive*> self = std::make_shared<ServedDrive*>(this);

    explicit ServedDrive(const QByteArray& image, const std::string& name = "Disk.dsk") {
        path = folder.write(name, image);
        fixture.host->insertVirtualDisk(0, path);
        companion->hosts = {fixture.host.get()};
        host =
            std::make_shared<TessarineEditorHost>(std::make_shared<FunctionDiskEditorDocument>([self = self] {
                                                      return *self ? (*self)->fixture.host.get() : nullptr;
                                                  }),
                                                  companion);
    }
    // The editor host may outlive this drive (work of a closed editor, a drag still writing): from
    // here on it finds no document host and the companion serves no host, instead of reaching
    // the destroyed ones.
    ~ServedDrive() {
        *self = nullptr;
        companion->hosts.clear();
    }
    ServedDrive(const ServedDrive&) = delete;
    ServedDrive& operator=(const ServedDrive&) = delete;
    std::shared_ptr<VirtualDrive> drive() { return fixture.host->virtualDrives().front(); }
};

inline DiskImageEditorCoordinator& coordinator() {
    return EditorWindows::current()->coordinator;
}

// Opens the editor on drive 0 of `served`, answering "Open Editor".
inline DiskImageEditorWindow* openEditor(ServedDrive& served, FakePrompts& prompts) {
    prompts.alertAnswers << 0;
    coordinator().edit(0, served.host);
    waitUntil([] { return coordinator().window() != nullptr || !coordinator().opening(); });
    return coordinator().window();
}

inline const DiskEditorEntry* entryNamed(const DiskImageEditorModel& model, const QString& name) {
    for (const DiskEditorEntry& entry : model.contents().entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

inline void settleModel(DiskImageEditorModel* model) {
    waitUntil([model] { return !model->busy(); });
    viewTest::settle();
}

} // namespace editorWindowTest
