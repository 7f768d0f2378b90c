#pragma once

// An editor model on a real store for tests, with a window stand-in that answers alerts and
// panels from a script and a host that only supplies texts.

#include "EditorTestSupport.h"

#include "editor/DiskImageEditorModel.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <deque>

namespace editortest {

class ScriptedUI : public DiskEditorUI {
  public:
    std::deque<int> answers;           // alert answers in order; -1 (dismissed) when none is left
    QList<DiskEditorUI::Alert> alerts; // every alert shown
    QList<QUrl> files;                 // what the file panel chooses
    std::optional<QUrl> folder;        // what the folder panel chooses
    std::optional<QUrl> saveFile;      // what the save panel chooses
    QStringList panels;                // titles of the panels shown, with a proposed name after " | "

    QCoro::Task<int> showAlert(DiskEditorUI::Alert alert) override {
        alerts.append(alert);
        int answer = -1;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<QList<QUrl>> chooseFiles(QString title) override {
        panels.append(title);
        co_return files;
    }
    QCoro::Task<std::optional<QUrl>> chooseFolder(QString title) override {
        panels.append(title);
        co_return folder;
    }
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(QString title, QString proposedName) override {
        panels.append(title + QStringLiteral(" | ") + proposedName);
        co_return saveFile;
    }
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
