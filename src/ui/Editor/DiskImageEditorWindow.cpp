#include "ui/Editor/DiskImageEditorWindow.h"

#include "ui/Editor/EditorIdentifiers.h"
#include "ui/Kit/TextRoles.h"

#include "ui/Editor/DiskImageEditorView.h"
#include "ui/Editor/EditorPresenter.h"

#include "editor/DiskImageEditorModel.h"

#include <QCloseEvent>
#include <QVBoxLayout>

DiskImageEditorWindow::DiskImageEditorWindow(DiskImageEditorModel* model, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(new DiskImageEditorView(model, this)) {
    setObjectName(editorId::window);
    // Texts and buttons the views below leave to the window (platform buttons, fields) are body text
    // and follow the text size with it.
    setTextRole(this, TextRole::body);
    setWindowTitle(editorPresenter::windowTitle(model ? model->name() : QString()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setMinimumSize(760, 480);
    resize(1050, 700);
}

void DiskImageEditorWindow::closeForGood() {
    closing_ = true;
    close();
}

void DiskImageEditorWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    emit closeRequested();
}
