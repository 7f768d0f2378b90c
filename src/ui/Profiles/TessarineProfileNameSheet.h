#pragma once

#include <optional>

#include <QDialog>

#include "ui/Profiles/ProfileNameRequest.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class TessarineButton;
class TessarineWorkspaceModel;

// The small sheet that names a new personal profile (optionally from the live session's setup) or
// renames one. It pre-checks the name's form, hands the trimmed name to the workspace model, stays
// open with the model's error when the operation fails and closes itself when it succeeds. It
// cannot be dismissed while an operation runs.
class TessarineProfileNameSheet : public QDialog {
    Q_OBJECT

  public:
    TessarineProfileNameSheet(TessarineWorkspaceModel& model, ProfileNameRequest request,
                              QWidget* parent = nullptr);

    bool submitting() const { return submitting_; }
    void submit();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void finishSubmit();

    TessarineWorkspaceModel& model_;
    ProfileNameRequest request_;
    bool submitting_ = false;
    // The error the last submission left, if any.
    std::optional<QString> ownError_;
    QLineEdit* name_;
    QCheckBox* copyCurrent_ = nullptr;
    QLabel* copyCaption_ = nullptr;
    QLabel* error_;
    QProgressBar* progress_;
    TessarineButton* cancel_;
    TessarineButton* confirm_;
};
