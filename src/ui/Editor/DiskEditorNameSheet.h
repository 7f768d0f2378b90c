#pragma once

#include "editor/DiskEditorRequests.h"

#include <QDialog>
#include <QPointer>

#include "editor/DiskImageEditorModel.h"
class QLineEdit;
class QPushButton;

// The name of a new folder or of an entry being renamed. Works on its own copy of the request;
// only the confirm button hands it to the model. Cancel (Escape) clears the model's request.
class DiskEditorNameSheet : public QDialog {
    Q_OBJECT

  public:
    DiskEditorNameSheet(DiskImageEditorModel* model, DiskEditorNameRequest request, QWidget* parent);
    QUuid requestID() const { return request_.id; }

    void reject() override;

  private:
    void confirm();

    QPointer<DiskImageEditorModel> model_;
    DiskEditorNameRequest request_;
    QLineEdit* name_;
    QPushButton* confirm_;
};
