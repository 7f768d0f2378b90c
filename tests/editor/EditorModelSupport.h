#pragma once

// An editor model on a real store for tests, with a window stand-in that answers alerts and
// panels from a script and a host that only supplies texts.

#include "EditorTestSupport.h"

#include "editor/DiskImageEditorModel.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace editortest {

// Prompts answered from a script: every alert and panel is recorded and answered at once.
class ScriptedPrompts : public platform::Prompts {
  public:
    std::deque<int> answers;         // alert answers in order; dismissed when none is left
    QList<platform::Alert> alerts;   // every alert shown
    QList<QUrl> files;               // what the file panel chooses
    std::optional<QUrl> folder;      // what the folder panel chooses
    std::optional<QUrl> saveFile;    // what the save panel chooses
    QStringList panels;              // titles of the panels shown, with a proposed name after " | "
    std::function<void()> meanwhile; // runs while an alert is shown, before it is answered

    QPointer<QObject> alert(QObject*, const platform::Alert& alert, Answered answered) override {
        alerts.append(alert);
        if (meanwhile)
            meanwhile();
        int answer = platform::Alert::dismissed;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        answered(answer);
        return nullptr;
    }
    void choose(QObject*, const platform::ChooserRequest& request, Chosen chosen) override {
        using Kind = platform::ChooserRequest::Kind;
        QStringList paths;
        switch (request.kind) {
        case Kind::openFile:
        case Kind::openFiles:
            panels.append(request.title);
            for (const QUrl& file : files)
                paths.append(file.toLocalFile());
            break;
        case Kind::folder:
            panels.append(request.title);
            if (folder)
                paths.append(folder->toLocalFile());
            break;
        case Kind::saveFile:
            panels.append(request.title + QStringLiteral(" | ") + request.proposedName);
            if (saveFile)
                paths.append(saveFile->toLocalFile());
            break;
        }
        chosen(paths);
    }
    void openExternally(const QUrl&, Opened opened) override { opened(false); }
    void copyToClipboard(const QString&) override {}
};

// The editor's questions, put to scripted prompts (no window: nothing declines them). The script's
// members are reached through it.
class ScriptedUI : public DiskEditorUI {
  public:
    explicit ScriptedUI(std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>())
        : DiskEditorUI(nullptr, prompts), script(prompts), answers(prompts->answers), alerts(prompts->alerts),
          files(prompts->files), folder(prompts->folder), saveFile(prompts->saveFile),
          panels(prompts->panels) {}

    std::shared_ptr<ScriptedPrompts> script;
    std::deque<int>& answers;
    QList<platform::Alert>& alerts;
    QList<QUrl>& files;
    std::optional<QUrl>& folder;
    std::optional<QUrl>& saveFile;
    QStringList& panels;
};

class TextOnlyHost : public DiskEditorHost {
  public:
    QCoro::Task<DiskEditorSession> beginDiskEditor(int) override { throw DiskEditorCancellation(); }
    QCoro::Task<> cancelDiskEditor(DiskEditorSession) override { co_return; }
    QCoro::Task<> applyDiskEditor(DiskEditorSession, QByteArray, bool) override { co_return; }
    QCoro::Task<> saveDiskEditorExport(QByteArray, QUrl, std::optional<QUrl>, std::optional<QByteArray>,
                                       bool) override {
        co_return;
    }
    QCoro::Task<> saveDiskEditorImageCopy(QByteArray, QUrl, std::optional<QUrl>, std::optional<QByteArray>,
                                          bool) override {
        co_return;
    }
    QCoro::Task<> savePromisedDiskEditorExport(QByteArray, QUrl, std::optional<QUrl>) override { co_return; }
    DiskEditorPresentation diskEditorPresentation(const DiskEditorSession&) const override { return {}; }
};

// A model on `image`, listed at the root of its first volume.
inline std::unique_ptr<DiskImageEditorModel> modelOn(const QByteArray& image,
                                                     std::shared_ptr<DiskEditorHost> host = nullptr) {
    application();
    DiskImageEditorModel::Setup setup;
    setup.store = DiskImageEditorStore::create(image, std::nullopt);
    setup.host = host ? std::move(host) : std::make_shared<TextOnlyHost>();
    DiskEditorSession session;
    session.id = QUuid::createUuid();
    session.data = image;
    session.canApply = true;
    session.name = QStringLiteral("Test.dsk");
    setup.session = session;
    setup.name = session.name;
    setup.original = image;
    setup.contents = setup.store->contentsNow(QString());
    return std::make_unique<DiskImageEditorModel>(std::move(setup));
}

// Runs the event loop until the model's unit of work has ended.
inline void settle(const DiskImageEditorModel& model) {
    QDeadlineTimer deadline(180000);
    while (model.busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_FALSE(model.busy()) << "the unit of work did not end";
}

inline const DiskEditorEntry* entryNamed(const DiskImageEditorModel& model, const QString& name) {
    for (const DiskEditorEntry& entry : model.contents().entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace editortest
