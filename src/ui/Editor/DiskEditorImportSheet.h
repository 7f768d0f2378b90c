#pragma once

#include "editor/DiskEditorRequests.h"

#include <QDialog>
#include <QPointer>

#include "editor/DiskImageEditorModel.h"
class QComboBox;

// The host files about to be imported into the current folder and, on Disk BASIC, the file type
// and encoding every one of them receives. Cancel (Escape) clears the model's request.
class DiskEditorImportSheet : public QDialog {
    Q_OBJECT

  public:
    DiskEditorImportSheet(DiskImageEditorModel* model, DiskEditorImportRequest request, QWidget* parent);
    QUuid requestID() const { return request_.id; }

    void reject() override;

  private:
    void confirm();

    QPointer<DiskImageEditorModel> model_;
    DiskEditorImportRequest request_;
    QComboBox* type_ = nullptr;
    QComboBox* encoding_ = nullptr;
};
