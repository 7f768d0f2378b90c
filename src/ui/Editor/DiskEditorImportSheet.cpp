/*
 * Shows a pending import in a window-modal dialog and hands the answer back to the model. The
 * sheet works on its own copy of the request: confirm() writes the chosen type and encoding into
 * it and passes it to confirmImport(), while reject() withdraws the request from the model. The
 * two choices appear only for volumes that are not OS-9.
 */
#include "ui/Editor/DiskEditorImportSheet.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/EditorPresenter.h"
#include "ui/Editor/EditorStyle.h"

#include "editor/DiskImageEditorModel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using editorStyle::Text;

DiskEditorImportSheet::DiskEditorImportSheet(DiskImageEditorModel* model, DiskEditorImportRequest request,
                                             QWidget* parent)
    : QDialog(parent), model_(model), request_(std::move(request)) {
    setObjectName(editorId::importSheet);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Import"));
    setFixedWidth(470);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    QLabel* title = editorStyle::label(QStringLiteral("Import into ") +
                                           (model ? model->displayPath() : QStringLiteral("/")),
                                       Text::headline);
    title->setObjectName(editorId::importTitle);
    layout->addWidget(title);
    QLabel* files = editorStyle::label(editorPresenter::importFileList(request_.urls), Text::body);
    files->setObjectName(editorId::importFiles);
    files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(files);

    // Without a model, or on an OS-9 volume, the two boxes are not made. confirm() tests their
    // pointers and then passes the request's type and encoding on unchanged.
    if (model && !model->os9()) {
        auto* form = new QFormLayout;
        type_ = new QComboBox(this);
        type_->setObjectName(editorId::importType);
        // The position in this list is the type number stored in the request, so "Machine
        // language" is 2. Reordering the labels would change what is imported.
        for (const char* label : {"BASIC program", "BASIC data", "Machine language", "Text"})
            type_->addItem(QString::fromLatin1(label));
        // Keeps a number outside the list from leaving the box without a choice: 7 selects entry
        // 3, and -1 selects entry 0.
        type_->setCurrentIndex(qBound(0, request_.type, 3));
        encoding_ = new QComboBox(this);
        encoding_->setObjectName(editorId::importEncoding);
        // The flag is kept as the item's data, and confirm() reads that, so the encoding does not
        // depend on the order of the items.
        encoding_->addItem(QStringLiteral("ASCII"), true);
        encoding_->addItem(QStringLiteral("Binary / Tokenized"), false);
        encoding_->setCurrentIndex(request_.ascii ? 0 : 1);
        form->addRow(QStringLiteral("File Type"), type_);
        form->addRow(QStringLiteral("Encoding"), encoding_);
        layout->addLayout(form);
        QLabel* note =
            editorStyle::label(QStringLiteral("Bytes are copied unchanged. Choose Binary / Tokenized for a "
                                              "tokenized BASIC program. These settings apply to every "
                                              "selected file."),
                               Text::caption, true);
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(editorId::importCancel);
    // Qt makes a focused auto-default button the one that Return presses; turning this off leaves
    // that role to Import.
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(QStringLiteral("Import"), this);
    confirm->setObjectName(editorId::importConfirm);
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &DiskEditorImportSheet::reject);
    connect(confirm, &QPushButton::clicked, this, &DiskEditorImportSheet::confirm);
    // The sheet opens with the focus on its default action: where the desktop's style lets Return
    // press the focused button, a first focus on Cancel would make Return cancel.
    confirm->setFocus();
}

void DiskEditorImportSheet::confirm() {
    if (type_)
        request_.type = type_->currentIndex();
    if (encoding_)
        request_.ascii = encoding_->currentData().toBool();
    // The sheet is closed before the model is told, so whatever confirmImport() sets off does not
    // meet a sheet that is still open.
    QDialog::accept();
    if (model_)
        model_->confirmImport(request_);
}

// Escape and closing the window arrive here too, since QDialog routes both through reject().
void DiskEditorImportSheet::reject() {
    QDialog::reject();
    // Clears the pending import only if it is still this sheet's own. If the model has meanwhile
    // taken up a request with another id, that one stays.
    if (model_ && model_->importing() && model_->importing()->id == request_.id)
        model_->setImporting(std::nullopt);
}
