#pragma once

#include "DiskEditorContents.h"
#include "DiskEditorHost.h"
#include "DiskEditorRequests.h"
#include "DiskEditorSession.h"
#include "DiskEditorUI.h"
#include "DiskImageEditorStore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// The model behind one disk-editor window: the listing of the current folder of the selected
// volume, the selection, the folder path and its back history, whole-image undo and redo
// snapshots, the busy flag and the texts the window shows.
//
// Every user action that reads or changes the working copy runs as one unit of work (`work`):
// at most one at a time, `busy` meanwhile, a request made while busy is dropped without a word,
// and a failure ends up as the `error` text. Every edit is one `commit` of a store change,
// which records undo; every new listing goes through `accept`, which keeps the selection and
// the `revision` consistent with the image. Alerts and file panels go through the window's
// DiskEditorUI (`setUI`). The model belongs to the main thread; destroy it only while it is not
// busy (the window does so after `onFinished`).
class DiskImageEditorModel : public QObject {
    Q_OBJECT

  public:
    struct Setup {
        std::shared_ptr<DiskImageEditorStore> store;
        std::shared_ptr<DiskEditorHost> host;
        std::optional<DiskEditorSession> session;
        std::optional<QUrl> sourceURL;
        QString name;
        QByteArray original;         // the whole image as the editor opened it
        DiskEditorContents contents; // the root of the first volume
        bool sourceReadOnly = false;
    };

    static constexpr int kMostUndoSnapshots = 32;
    static constexpr qint64 kUndoBudget = 67108864; // 64 MiB
    static constexpr int kMostImportedFiles = 72;

    explicit DiskImageEditorModel(Setup setup, QObject* parent = nullptr);
    ~DiskImageEditorModel() override;

    void setUI(std::weak_ptr<DiskEditorUI> ui) { ui_ = std::move(ui); }

    // Identity and fixed fields.
    QUuid editorID() const { return editorID_; }
    QUuid revision() const { return revision_; }
    const std::shared_ptr<DiskImageEditorStore>& store() const { return store_; }
    const std::shared_ptr<DiskEditorHost>& machine() const { return machine_; }
    const std::optional<DiskEditorSession>& session() const { return session_; }
    const std::optional<QUrl>& sourceURL() const { return sourceURL_; }
    const QString& name() const { return name_; }
    const QByteArray& original() const { return original_; }
    bool sourceReadOnly() const { return sourceReadOnly_; }
    std::function<void()> onFinished;

    // Observed state.
    const DiskEditorContents& contents() const { return contents_; }
    const QSet<QString>& selection() const { return selection_; }
    void setSelection(QSet<QString> paths);
    const QString& path() const { return path_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> text);
    const std::optional<QString>& notice() const { return notice_; }
    void setNotice(std::optional<QString> text);
    const std::optional<DiskEditorImportRequest>& importing() const { return importing_; }
    void setImporting(std::optional<DiskEditorImportRequest> request);
    const std::optional<DiskEditorNameRequest>& naming() const { return naming_; }
    void setNaming(std::optional<DiskEditorNameRequest> request);
    const std::optional<DiskEditorInformation>& information() const { return information_; }
    void setInformation(std::optional<DiskEditorInformation> information);
    const QList<QByteArray>& undoStates() const { return undoStates_; }
    const QList<QByteArray>& redoStates() const { return redoStates_; }
    const QStringList& backPaths() const { return backPaths_; }

    // Derived.
    QList<DiskEditorEntry> selected() const;
    bool os9() const { return contents_.format == QLatin1String("os9"); }
    bool changed() const { return contents_.bytes != original_; }
    QString displayPath() const { return QLatin1Char('/') + path_; }
    bool canBack() const { return !backPaths_.isEmpty(); }
    DiskEditorPresentation presentation() const;

    // The core.
    void work(std::function<QCoro::Task<>()> operation);
    QCoro::Task<> commit(DiskImageEditorChange change);
    void change(DiskImageEditorChange change);
    void accept(DiskEditorContents contents);
    QCoro::Task<bool> confirm(DiskEditorUI::Alert alert, int accepting);
    QCoro::Task<DiskEditorContents> restoreNavigable(QByteArray snapshot);

    // Navigation, refresh, volumes, undo and redo.
    void navigate(QString path, bool remember);
    void back();
    void up();
    void refresh();
    void selectVolume(QString volumeID);
    void undo();
    void redo();

    // Import, new folder, rename and delete.
    void chooseImport();
    void proposeImport(QList<QUrl> urls);
    bool importNeedsReplacement(const QList<QUrl>& urls) const;
    void confirmImport(DiskEditorImportRequest request);
    void newFolder();
    void rename();
    void confirmName(DiskEditorNameRequest request);
    void deleteSelection();

    // File information and OS-9 attributes.
    void showInfo();
    void applyInformation(DiskEditorInformation information, int permissions, int ownerUser, int ownerGroup);

  signals:
    void contentsChanged();
    void selectionChanged();
    void pathChanged();
    void busyChanged();
    void errorChanged();
    void noticeChanged();
    void importingChanged();
    void namingChanged();
    void informationChanged();
    void undoStatesChanged(); // the undo or the redo list

  private:
    void setBusy(bool busy);
    void setPath(QString path);
    void pushUndo(QByteArray before);
    QCoro::Task<> runWork(QCoro::Task<> task);
    QCoro::Task<> navigateTask(QString path, bool remember);
    QCoro::Task<> refreshTask();
    QCoro::Task<> selectVolumeTask(QString volumeID);
    QCoro::Task<> stepTask(bool undoing);
    QCoro::Task<> chooseImportTask();
    QCoro::Task<> confirmImportTask(DiskEditorImportRequest request, bool replacement);
    QCoro::Task<> deleteTask(QList<DiskEditorEntry> entries, DiskEditorUI::Alert alert);
    QCoro::Task<> showInfoTask(DiskEditorEntry entry);
    QCoro::Task<> applyInformationTask(DiskEditorInformation information, DiskImageEditorChange change);

    QUuid editorID_;
    QUuid revision_;
    std::shared_ptr<DiskImageEditorStore> store_;
    std::shared_ptr<DiskEditorHost> machine_;
    std::optional<DiskEditorSession> session_;
    std::optional<QUrl> sourceURL_;
    QString name_;
    QByteArray original_;
    bool sourceReadOnly_ = false;
    std::weak_ptr<DiskEditorUI> ui_;

    DiskEditorContents contents_;
    QSet<QString> selection_;
    QString path_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    std::optional<DiskEditorImportRequest> importing_;
    std::optional<DiskEditorNameRequest> naming_;
    std::optional<DiskEditorInformation> information_;
    QList<QByteArray> undoStates_;
    QList<QByteArray> redoStates_;
    QStringList backPaths_;
};
