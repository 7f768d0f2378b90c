#pragma once

#include "editor/DiskEditorContents.h"
#include "editor/DiskEditorMoveRequest.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

#include <optional>

#include "editor/DiskImageEditorModel.h"
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

// Move To: browses the folders of the same OS-9 volume, from the folder the files are in, and
// hands the chosen folder and the listing it showed to the model. A listing is reloaded whenever
// the folder or the image's revision changes; a listing that arrives for a folder or revision the
// sheet has left is dropped.
class DiskEditorMoveSheet : public QDialog {
    Q_OBJECT

  public:
    DiskEditorMoveSheet(DiskImageEditorModel* model, DiskEditorMoveRequest request, QWidget* parent);
    QUuid requestID() const { return request_.id; }
    const QString& destination() const { return destination_; }
    bool loading() const { return loading_; }

    void reject() override;
    // Follows the model: busy, error, and a new revision (which reloads).
    void refresh();

  private:
    void openFolder(const QString& path);
    void load();
    QCoro::Task<> loadTask(int generation);
    void confirm();

    QPointer<DiskImageEditorModel> model_;
    DiskEditorMoveRequest request_;
    QString destination_;
    std::optional<QString> selectedFolder_;
    std::optional<DiskEditorContents> contents_;
    bool loading_ = true;
    std::optional<QString> error_;
    QString loadedIdentity_;
    int generation_ = 0;

    QToolButton* up_;
    QLabel* path_;
    QProgressBar* progress_;
    QListWidget* folders_;
    QLabel* errorLine_;
    QPushButton* openFolder_;
    QPushButton* moveHere_;
};
