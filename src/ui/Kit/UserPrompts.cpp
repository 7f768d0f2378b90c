/*
 * Sends alerts, file choosers and requests to open a link through one replaceable UserPrompts
 * object, with Qt's dialogs as the default. openWebLink filters by scheme and passes on to
 * openOrExplain, which tries to open the address and shows an alert if that fails. For an alert,
 * makeAlertBox stores each button's position on the button, and QtUserPrompts::alert reads it back
 * as the answer.
 */
#include "ui/Kit/UserPrompts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Created on first use, so it does not depend on the order in which globals are set up. The
// reference lets install replace the pointer in place.
std::shared_ptr<UserPrompts>& installed() {
    static std::shared_ptr<UserPrompts> prompts = std::make_shared<QtUserPrompts>();
    return prompts;
}

QString filterText(const ChooserRequest& request) {
    return request.nameFilters.join(QStringLiteral(";;"));
}

} // namespace

// The reference does not keep the object alive: after install it stays valid only while someone
// still holds the previous pointer.
UserPrompts& UserPrompts::current() {
    return *installed();
}

// Hands back the previous prompts so that the caller can install them again later; a null pointer
// brings back the Qt dialogs.
std::shared_ptr<UserPrompts> UserPrompts::install(std::shared_ptr<UserPrompts> prompts) {
    std::shared_ptr<UserPrompts> previous = installed();
    installed() = prompts ? std::move(prompts) : std::make_shared<QtUserPrompts>();
    return previous;
}

bool openOrExplain(QWidget* parent, const QUrl& url) {
    if (UserPrompts::current().openExternally(url)) {
        return true;
    }
    UserPrompts::current().alert(parent, openFailureAlert(url));
    return false;
}

Alert openFailureAlert(const QUrl& url) {
    // Any local file address gets the folder wording, any other address the web page wording.
    const bool folder = url.isLocalFile();
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.title = folder ? QStringLiteral("The folder could not be shown")
                         : QStringLiteral("The page could not be opened");
    alert.message = (folder ? QStringLiteral("No file manager is set up to open folders. The folder is:\n\n")
                            : QStringLiteral("No web browser is set up to open links. The address is:\n\n")) +
                    (folder ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString());
    return alert;
}

bool openWebLink(const QUrl& url, QWidget* parent) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Other schemes, such as file or mailto, are refused without an alert, so false does not
        // always mean that the user was told something.
        return false;
    }
    return openOrExplain(parent, url);
}

// The box belongs to parent if there is one; without a parent the caller has to delete it.
QMessageBox* makeAlertBox(QWidget* parent, const Alert& alert) {
    auto* box = new QMessageBox(parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    switch (alert.style) {
    case Alert::Style::informational:
        box->setIcon(QMessageBox::Information);
        break;
    case Alert::Style::warning:
        box->setIcon(QMessageBox::Warning);
        break;
    case Alert::Style::critical:
        box->setIcon(QMessageBox::Critical);
        break;
    }
    const QStringList buttons = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    // An index out of range falls back to the last button: with three buttons, -1 gives 2. An
    // alert without buttons has its single OK at index 0.
    const int escape = alert.escapeButton >= 0 && alert.escapeButton < buttons.size()
                           ? alert.escapeButton
                           : static_cast<int>(buttons.size()) - 1;
    // An ampersand is doubled because Qt would take a single one as the mark of a shortcut key:
    // "Save & Quit" would lose its sign.
    for (int index = 0; index < buttons.size(); ++index) {
        // Every button is an action button, so the box keeps the given order; Escape is set below.
        QPushButton* button = box->addButton(
            QString(buttons[index]).replace(QLatin1Char('&'), QLatin1String("&&")), QMessageBox::ActionRole);
        // Read back by QtUserPrompts::alert, since exec() returns no usable position for buttons
        // added this way.
        button->setProperty("alertIndex", index);
        if (index == alert.defaultButton) {
            box->setDefaultButton(button);
        }
        if (index == escape) {
            box->setEscapeButton(button);
        }
    }
    // With a parent only its window is blocked, without one the whole application.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

int QtUserPrompts::alert(QWidget* parent, const Alert& alert) {
    // Deletes the box on return even when it has a parent, so that closed boxes do not gather
    // there until the parent goes.
    std::unique_ptr<QMessageBox> box(makeAlertBox(parent, alert));
    box->exec();
    QAbstractButton* clicked = box->clickedButton();
    // A box that ended without a click counts as its escape button.
    if (!clicked) {
        clicked = box->escapeButton();
    }
    return clicked ? clicked->property("alertIndex").toInt() : 0;
}

namespace {

// A chooser without a folder of its own starts in the home folder, not in whatever folder the program
// was started from.
QString startFolder(const ChooserRequest& request) {
    return request.folder.isEmpty() ? QDir::homePath() : request.folder;
}

} // namespace

// Cancelling gives an empty string, here and in the choosers for saving and for folders;
// chooseFiles gives an empty list.
QString QtUserPrompts::chooseFile(QWidget* parent, const ChooserRequest& request) {
    return QFileDialog::getOpenFileName(parent, request.title, startFolder(request), filterText(request));
}

QStringList QtUserPrompts::chooseFiles(QWidget* parent, const ChooserRequest& request) {
    return QFileDialog::getOpenFileNames(parent, request.title, startFolder(request), filterText(request));
}

QString QtUserPrompts::chooseSaveFile(QWidget* parent, const ChooserRequest& request) {
    QString start = startFolder(request);
    if (!request.proposedName.isEmpty()) {
        // The folder "/home/me" and the name "disk.img" give "/home/me/disk.img", which opens the
        // dialog in that folder with the name filled in.
        start += QLatin1Char('/') + request.proposedName;
    }
    return QFileDialog::getSaveFileName(parent, request.title, start, filterText(request));
}

QString QtUserPrompts::chooseFolder(QWidget* parent, const ChooserRequest& request) {
    return QFileDialog::getExistingDirectory(parent, request.title, startFolder(request));
}

bool QtUserPrompts::openExternally(const QUrl& url) {
    // True means that the system accepted the request; the program it starts may still fail to
    // show the address.
    return QDesktopServices::openUrl(url);
}
