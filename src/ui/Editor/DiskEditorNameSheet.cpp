/*
 * Asks for one name, either for a new folder or for an entry being renamed, and returns it to the
 * model. Whether the request carries an entry decides the wording. Typing only switches the
 * confirm button on or off; confirm() stores the text in the request and passes it on, while
 * reject() withdraws the request.
 */
#include "ui/Editor/DiskEditorNameSheet.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/EditorPresenter.h"
#include "ui/Editor/EditorStyle.h"

#include "editor/DiskImageEditorModel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using editorStyle::Text;

DiskEditorNameSheet::DiskEditorNameSheet(DiskImageEditorModel* model, DiskEditorNameRequest request,
                                         QWidget* parent)
    : QDialog(parent), model_(model), request_(std::move(request)) {
    setObjectName(editorId::nameSheet);
    setWindowModality(Qt::WindowModal);
    const bool renaming = request_.entry.has_value();
    setWindowTitle(renaming ? QStringLiteral("Rename Entry") : QStringLiteral("New Folder"));
    setFixedWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);
    layout->addWidget(editorStyle::label(windowTitle(), Text::headline));

    name_ = new QLineEdit(request_.name, this);
    name_->setObjectName(editorId::name);
    name_->setPlaceholderText(QStringLiteral("Name"));
    layout->addWidget(name_);
    if (model && !model->os9()) {
        QLabel* note = editorStyle::label(
            QStringLiteral("Disk BASIC names use up to 8 characters plus a 3-character extension."),
            Text::caption, true);
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(editorId::nameCancel);
    cancel->setAutoDefault(false);
    confirm_ = new QPushButton(renaming ? QStringLiteral("Rename") : QStringLiteral("Create Folder"), this);
    confirm_->setObjectName(editorId::nameConfirm);
    confirm_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);

    // Used for each text change and once directly, so the button is also right for the initial
    // name.
    const auto enable = [this] { confirm_->setEnabled(editorPresenter::nameConfirmEnabled(name_->text())); };
    connect(name_, &QLineEdit::textChanged, this, enable);
    enable();
    connect(cancel, &QPushButton::clicked, this, &DiskEditorNameSheet::reject);
    connect(confirm_, &QPushButton::clicked, this, &DiskEditorNameSheet::confirm);
}

// Closes with accept(), not reject(), which would clear the model's request before the name is
// handed over.
void DiskEditorNameSheet::confirm() {
    if (!confirm_->isEnabled())
        return;
    request_.name = name_->text(); // as typed: the model checks the name
    QDialog::accept();
    if (model_)
        model_->confirmName(request_);
}

// Matching ids ensure that only this sheet's own request is cleared, not one that has replaced it.
void DiskEditorNameSheet::reject() {
    QDialog::reject();
    if (model_ && model_->naming() && model_->naming()->id == request_.id)
        model_->setNaming(std::nullopt);
}
