/*
 * Asks for a profile name in a window-modal dialog and runs a create or a rename on the workspace
 * model. Typing, the copy box and the model's busy and error signals lead to refresh, which sets
 * the controls anew from the model, submitting_ and the typed text. submit starts the operation
 * and finishSubmit ends it on a later event loop turn, closing the sheet or leaving it open with
 * the error. While submitting_ is set, neither reject nor closeEvent lets the sheet go.
 */
#include "ui/Profiles/TessarineProfileNameSheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarinePaneHeader.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Profiles/ProfilesPresenter.h"

TessarineProfileNameSheet::TessarineProfileNameSheet(TessarineWorkspaceModel& model,
                                                     ProfileNameRequest request, QWidget* parent)
    : QDialog(parent), model_(model), request_(std::move(request)) {
    // A profile in the request means rename; without one the sheet creates, and only then do the
    // copy box and its caption exist.
    bool renaming = request_.profile.has_value();
    profilesPresenter::NameSheetTexts texts = profilesPresenter::nameSheetTexts(renaming);
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);
    // The dialog follows the layout's size hint, so it grows and shrinks as the error text comes
    // and goes.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    stack->addWidget(new TessarinePaneHeader(texts.title, texts.symbol, texts.subtitle));

    name_ = new QLineEdit(renaming ? request_.profile->name : QString());
    name_->setObjectName(profileId::name);
    name_->setPlaceholderText(QStringLiteral("Profile name"));
    // 412 plus the two 24 margins gives the 460 width, which the layout's size constraint would
    // otherwise not keep.
    name_->setMinimumWidth(412);
    stack->addWidget(name_);

    if (!renaming) {
        copyCurrent_ = new QCheckBox(QStringLiteral("Copy current connection settings and disk locations"));
        copyCurrent_->setObjectName(profileId::copyCurrent);
        copyCurrent_->setChecked(true);
        copyCaption_ =
            makeTextLabel(profilesPresenter::copyCaption(true), TextRole::caption, TextStyle::secondary);
        copyCaption_->setObjectName(profileId::copyCaption);
        copyCaption_->setWordWrap(true);
        auto* copyStack = new QVBoxLayout();
        copyStack->setSpacing(4);
        copyStack->addWidget(copyCurrent_);
        copyStack->addWidget(copyCaption_);
        stack->addLayout(copyStack);
        connect(copyCurrent_, &QCheckBox::toggled, this, &TessarineProfileNameSheet::refresh);
    }

    error_ = makeTextLabel(QString(), TextRole::callout, TextStyle::primary);
    error_->setObjectName(profileId::nameError);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(error_, TessarinePalette::red());
    stack->addWidget(error_);

    auto* row = new QHBoxLayout();
    progress_ = new QProgressBar();
    // An empty range makes the bar a moving busy indicator, as no progress figure is known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 8);
    row->addWidget(progress_);
    row->addStretch(1);
    cancel_ = new TessarineButton(QStringLiteral("Cancel"));
    // Keeps Enter on the confirm button even when Cancel has the focus.
    cancel_->setAutoDefault(false);
    row->addWidget(cancel_);
    confirm_ = new TessarineButton(texts.confirm);
    confirm_->setObjectName(profileId::nameSave);
    confirm_->setDefault(true);
    row->addWidget(confirm_);
    stack->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, &TessarineProfileNameSheet::reject);
    connect(confirm_, &QPushButton::clicked, this, &TessarineProfileNameSheet::submit);
    connect(name_, &QLineEdit::textChanged, this, &TessarineProfileNameSheet::refresh);
    connect(&model_, &TessarineWorkspaceModel::busyChanged, this, &TessarineProfileNameSheet::refresh);
    connect(&model_, &TessarineWorkspaceModel::errorChanged, this, &TessarineProfileNameSheet::refresh);
    // Gives the sheet its first state; an error the model already holds is shown from the start.
    refresh();
}

// Safe to call at any time, since it only derives what is shown. The copy controls are null when
// renaming, so they are tested first.
void TessarineProfileNameSheet::refresh() {
    bool busy = model_.busy();
    name_->setEnabled(!submitting_ && !busy);
    if (copyCurrent_) {
        copyCurrent_->setEnabled(!submitting_ && !busy);
        copyCaption_->setText(profilesPresenter::copyCaption(copyCurrent_->isChecked()));
    }
    error_->setText(model_.error().value_or(QString()));
    error_->setVisible(model_.error().has_value());
    progress_->setVisible(submitting_);
    cancel_->setEnabled(!submitting_);
    confirm_->setEnabled(profilesPresenter::canSubmitName(name_->text(), submitting_, busy));
}

void TessarineProfileNameSheet::submit() {
    // Checked again because submit is public and can be called without the confirm button's
    // enabled state.
    if (!profilesPresenter::canSubmitName(name_->text(), submitting_, model_.busy())) {
        return;
    }
    QString trimmed = name_->text().trimmed();
    bool copy = copyCurrent_ && copyCurrent_->isChecked();
    // Set before the model is touched, so that a refresh triggered by its signals already finds
    // the sheet locked.
    submitting_ = true;
    model_.clearError();
    refresh();
    // The operation may outlast the sheet, so the continuation holds a pointer that turns null
    // when the sheet is destroyed.
    QPointer<TessarineProfileNameSheet> self(this);
    auto operation = request_.profile ? model_.renameProfile(request_.profile->id, trimmed)
                                      : model_.createProfile(trimmed, copy);
    // A store answer that is ready before the model awaits it ends the model's task inside this call
    // (more likely on a loaded machine): the sheet always finishes on a later turn, so it stays in the
    // submitting state until its caller has returned, whatever the timing.
    operation.then([self] {
        if (self) {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) {
                        self->finishSubmit();
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

// Success is read from the model: submit cleared the error beforehand, so one present now counts
// as this submission's failure. It is kept in ownError_ for reject.
void TessarineProfileNameSheet::finishSubmit() {
    submitting_ = false;
    refresh();
    ownError_ = model_.error();
    if (!model_.error()) {
        accept();
    }
}

void TessarineProfileNameSheet::reject() {
    if (!submitting_) {
        // The error this sheet's name caused goes with it; it is not shown again elsewhere.
        if (ownError_ && model_.error() == ownError_) {
            // Reached only while the model still holds the same text; a different error that has
            // replaced it since stays.
            model_.clearError();
        }
        QDialog::reject();
    }
}

// For a visible dialog QDialog::closeEvent calls reject, so closing the window also clears the
// sheet's own error.
void TessarineProfileNameSheet::closeEvent(QCloseEvent* event) {
    if (submitting_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TessarineProfileNameSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    name_->setFocus();
}
