#pragma once

#include "editor/DiskEditorRequests.h"

#include <QDialog>
#include <QPointer>

#include "editor/DiskImageEditorModel.h"
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// File Information: the details of one entry and, on OS-9 volumes, its access bits and owner,
// saved into the working copy by "Save Changes". A failed save keeps the sheet open with the
// user's values and the model's message.
class DiskEditorInformationSheet : public QDialog {
    Q_OBJECT

  public:
    DiskEditorInformationSheet(DiskImageEditorModel* model, DiskEditorInformation information,
                               QWidget* parent);
    QUuid informationID() const { return information_.id; }

    void reject() override;
    // Follows the model's busy flag and error text.
    void refresh();

  private:
    QCheckBox* access(const QString& title, int bit, const QString& id, const QString& label);
    void save();

    QPointer<DiskImageEditorModel> model_;
    DiskEditorInformation information_;
    bool os9_ = false;
    int permissions_ = 0;
    QLineEdit* user_ = nullptr;
    QLineEdit* group_ = nullptr;
    QLabel* ownerID_ = nullptr;
    QLabel* validation_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* save_ = nullptr;
};
