/*
 * Keeps one sheet in step with the model's media choice: refresh compares the two, drops a sheet
 * whose choice is gone or replaced, then opens one if needed.
 */
#include "ui/Library/Detail/StartingMediaPresentation.h"

#include <QWidget>

#include "library/SoftwareLibraryModel.h"
#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

StartingMediaPresentation::StartingMediaPresentation(library::SoftwareLibraryModel& model, QWidget* anchor)
    : QObject(anchor), model_(model), anchor_(anchor) {
    refresh();
}

StartingMediaPresentation::~StartingMediaPresentation() {
    // The QPointer is null if the parent window has already destroyed the sheet, which prevents a
    // second delete.
    if (sheet_) {
        sheet_->close();
        delete sheet_;
    }
}

void StartingMediaPresentation::refresh() {
    const std::optional<library::LibraryMediaChoice>& choice = model_.installations().mediaChoice();
    // Matching ids keep the sheet and the user's selection through repeated refreshes.
    if (sheet_ && (!choice || choice->id != sheet_->choice().id)) {
        sheet_->close();
        // Deletion waits for the event loop, because a refresh may be reached from one of the
        // sheet's own callbacks.
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
    if (!choice || sheet_) {
        return;
    }
    library::SoftwareLibraryModel* model = &model_;
    sheet_ = new SoftwareLibraryMediaChoiceView(
        *choice,
        [model, choice = *choice](std::string path) {
            model->installations().chooseLaunchMember(path, choice);
        },
        [model] { model->installations().setMediaChoice(std::nullopt); }, anchor_->window());
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->open();
}
