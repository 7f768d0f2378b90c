#pragma once

#include <QPointer>
#include <QWidget>

#include "editor/DiskImageEditorModel.h"
class DiskEditorFileTable;
class DiskEditorImportSheet;
class DiskEditorInformationSheet;
class DiskEditorMoveSheet;
class DiskEditorNameSheet;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The whole content of the disk image editor window: action bar, header (name, volume picker,
// path, context, preserved data), the file table, the error or notice line, the capacity footer
// and the bottom bar (Close, Save Edited Copy…, Apply). Holds no state of its own: it redraws
// from the model and calls the model's operations; the four sheets follow the model's requests.
class DiskImageEditorView : public QWidget {
    Q_OBJECT

  public:
    explicit DiskImageEditorView(DiskImageEditorModel* model, QWidget* parent = nullptr);
    ~DiskImageEditorView() override;

    DiskEditorFileTable* table() const { return table_; }
    // Redraws everything from the model.
    void refresh();

  private:
    // The view's parts, top to bottom.
    QWidget* buildActionBar();
    QWidget* buildHeader();
    // The error row and the notice line, added to the layout.
    void buildMessages(QVBoxLayout* layout);
    QWidget* buildFooter();
    QWidget* buildBottomBar();
    void connectModel(DiskImageEditorModel* model);
    QToolButton* action(const QString& title, const QString& symbol, const QString& id);
    void updateSheets();

    QPointer<DiskImageEditorModel> model_;
    QToolButton* back_;
    QToolButton* up_;
    QToolButton* refresh_;
    QToolButton* import_;
    QToolButton* export_;
    QToolButton* newFolder_;
    QToolButton* rename_;
    QToolButton* move_;
    QToolButton* delete_;
    QToolButton* info_;
    QToolButton* undo_;
    QToolButton* redo_;
    QLabel* name_;
    QComboBox* volume_;
    QWidget* volumeRow_ = nullptr; // the picker and its title
    QLabel* path_;
    QLabel* context_;
    QLabel* preserved_;
    QLabel* unapplied_;
    QProgressBar* progress_;
    DiskEditorFileTable* table_;
    QWidget* errorRow_;
    QLabel* error_;
    QLabel* notice_;
    QLabel* kind_;
    QLabel* space_;
    QWidget* bottomBar_;
    QLabel* lock_;
    QLabel* hint_;
    QPushButton* dismiss_;
    QPushButton* close_;
    QPushButton* saveCopy_;
    QPushButton* apply_;
    QPointer<DiskEditorImportSheet> importSheet_;
    QPointer<DiskEditorNameSheet> nameSheet_;
    QPointer<DiskEditorInformationSheet> informationSheet_;
    QPointer<DiskEditorMoveSheet> moveSheet_;
};
