#pragma once

#include "editor/DiskEditorContents.h"
#include "editor/DiskEditorHost.h"
#include "editor/DiskEditorMoveRequest.h"
#include "editor/DiskEditorRequests.h"
#include "editor/DiskEditorSession.h"
#include "editor/DiskEditorUI.h"
#include "editor/DiskImageEditorStore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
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
    const std::optional<DiskEditorMoveRequest>& moving() const { return moving_; }
    void setMoving(std::optional<DiskEditorMoveRequest> request);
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
    bool canApply() const { return session_ && session_->canApply; }

    // The core.
    void work(std::function<QCoro::Task<>()> operation);
    // The same, resuming the caller once the unit of work has ended: false when the model was busy
    // and nothing ran.
    QCoro::Task<bool> workToEnd(std::function<QCoro::Task<>()> operation);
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

    // Moves of files between folders of an OS-9 volume.
    static constexpr int kMostMovedFiles = 4096;
    bool canMove() const;
    void moveTo();
    std::optional<DiskEditorMoveRequest> moveRequest(const QList<DiskEditorEntry>& entries) const;
    bool moveSourceIsCurrent(const DiskEditorMoveRequest& request) const;
    QCoro::Task<DiskEditorContents> moveDestination(DiskEditorMoveRequest request, QString path);
    void move(DiskEditorMoveRequest request, QString destination,
              std::optional<DiskEditorContents> expectedDestination);

    // What leaves the editor, and how it ends: export of the selected files, an edited copy of
    // the image, apply to the served drive, close. `onFinished` runs after a successful apply or
    // close, once the unit of work has ended.
    static constexpr qint64 kLargestExportTarget = 16777216; // 16 MiB
    static constexpr qint64 kLargestCopyTarget = 536870912;  // 512 MiB
    void activate(QSet<QString> paths);
    void exportFiles();
    void saveCopy();
    QCoro::Task<> saveCopy(QUrl target, std::optional<QByteArray> replacing);
    void apply();
    void close();
    static QString proposedCopyName(const QString& name, const std::optional<QUrl>& sourceURL);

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
    void movingChanged();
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
    QCoro::Task<> moveTask(DiskEditorMoveRequest request, QString destination,
                           std::optional<DiskEditorContents> expectedDestination);
    QCoro::Task<> chooseExportTask(QList<DiskEditorEntry> entries, QByteArray snapshot, QString volumeID);
    void startExport(QList<DiskEditorEntry> entries, QList<QUrl> targets, QByteArray snapshot,
                     QString volumeID, bool confirmReplacement);
    QCoro::Task<> exportTask(QList<DiskEditorEntry> entries, QList<QUrl> targets, QByteArray snapshot,
                             QString volumeID, bool confirmReplacement);
    QCoro::Task<> chooseCopyTask();
    void startSaveCopy(QUrl target);
    QCoro::Task<> saveCopyTask(QUrl target);
    QCoro::Task<> applyTask(DiskEditorUI::Alert alert);
    QCoro::Task<> closeTask();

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
    std::optional<DiskEditorMoveRequest> moving_;
    bool finishing_ = false; // onFinished runs when the unit of work ends
    QList<QByteArray> undoStates_;
    QList<QByteArray> redoStates_;
    QStringList backPaths_;
};
