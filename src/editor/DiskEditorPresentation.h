#pragma once

#include <QString>

// The texts the editor window, its apply confirmation and the quit refusal show for a session.
struct DiskEditorPresentation {
    QString context;                  // what is being edited
    QString applyHint;                // beside the apply button
    QString applyButtonTitle;         // the apply button
    QString applyConfirmationTitle;   // the alert that confirms applying
    QString applyConfirmationMessage; // its message
    QString applyConfirmationAction;  // its accepting button
    QString closeNotice;              // the alert that refuses quitting while the editor is open
};
