#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QWidget;

// An alert: a title, an informative text and its buttons in the order given.
struct Alert {
    enum class Style { informational, warning, critical };

    QString title;
    QString message;
    QStringList buttons{QStringLiteral("OK")};
    Style style = Style::informational;
    // The button Return presses.
    int defaultButton = 0;
    // The button Escape (and closing the alert) answers; -1 means the last button. Put it on the
    // harmless answer ("Cancel"): Escape must never delete or discard.
    int escapeButton = -1;
};

// What a file or folder chooser asks for.
struct ChooserRequest {
    QString title;
    // Where it opens; empty for the last place used.
    QString folder;
    // Name filters as Qt writes them ("Disk images (*.dsk *.vhd)"); empty for all files.
    QStringList nameFilters;
    // For a save chooser: the proposed file name.
    QString proposedName;
};

// The modal questions a window asks its user: alerts, file and folder choosers, and handing a web link
// to the desktop. Windows ask through this interface so tests answer in place of a person.
class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // The index of the button pressed.
    virtual int alert(QWidget* parent, const Alert& alert) = 0;
    // The chosen file; empty when cancelled.
    virtual QString chooseFile(QWidget* parent, const ChooserRequest& request) = 0;
    // The chosen files; empty when cancelled.
    virtual QStringList chooseFiles(QWidget* parent, const ChooserRequest& request) = 0;
    // The path to save to; empty when cancelled.
    virtual QString chooseSaveFile(QWidget* parent, const ChooserRequest& request) = 0;
    // The chosen folder; empty when cancelled.
    virtual QString chooseFolder(QWidget* parent, const ChooserRequest& request) = 0;
    // Opens a link or a local folder in the desktop's own application; false when that failed.
    virtual bool openExternally(const QUrl& url) = 0;

    // The prompts windows use: the Qt dialogs unless another was installed (tests).
    static UserPrompts& current();
    // Installs prompts; null puts back the Qt dialogs. Returns the previous one.
    static std::shared_ptr<UserPrompts> install(std::shared_ptr<UserPrompts> prompts);
};

// Opens a folder or link with the desktop's own application, through the current prompts. When the
// desktop has nothing that opens it, an alert says so and names the folder or address, so that the
// user can open it by hand; false then.
bool openOrExplain(QWidget* parent, const QUrl& url);
// The alert that reports a folder or link the desktop could not open.
Alert openFailureAlert(const QUrl& url);

// Hands an http or https link (any letter case) to the desktop's browser as openOrExplain does; any
// other link is refused (false).
bool openWebLink(const QUrl& url, QWidget* parent = nullptr);

// The alert as a message box, ready to be shown; used by the Qt prompts and by tests of its buttons.
class QMessageBox;
QMessageBox* makeAlertBox(QWidget* parent, const Alert& alert);

// The prompts as Qt dialogs: window-modal message boxes and the desktop's file dialogs.
class QtUserPrompts : public UserPrompts {
  public:
    int alert(QWidget* parent, const Alert& alert) override;
    QString chooseFile(QWidget* parent, const ChooserRequest& request) override;
    QStringList chooseFiles(QWidget* parent, const ChooserRequest& request) override;
    QString chooseSaveFile(QWidget* parent, const ChooserRequest& request) override;
    QString chooseFolder(QWidget* parent, const ChooserRequest& request) override;
    bool openExternally(const QUrl& url) override;
};
