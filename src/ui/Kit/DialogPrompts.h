#pragma once

#include "platform/Prompts.h"

#include <functional>
#include <map>
#include <memory>

class QMessageBox;
class QWidget;

// The alert as a message box, ready to be shown: plain text, the buttons in the given order, Return on
// the default button and Escape on the escape button. Each button carries its index in the property
// "alertIndex".
QMessageBox* makeAlertBox(QWidget* parent, const platform::Alert& alert);

// The prompts as Qt dialogs that never block the event loop: window-modal message boxes and file
// dialogs, opened and answered through their signals.
// A chooser of a remembered kind of file opens in the folder of the last choice of that kind, for as
// long as the program runs.
class DialogPrompts final : public platform::Prompts {
  public:
    QPointer<QObject> alert(QObject* window, const platform::Alert& alert, Answered answered) override;
    void choose(QObject* window, const platform::ChooserRequest& request, Chosen chosen) override;
    void openExternally(const QUrl& url, Opened opened) override;
    void copyToClipboard(const QString& text) override;

  private:
    // The folder of the last choice of each remembered kind.
    std::shared_ptr<std::map<QString, QString>> lastFolders_ = std::make_shared<std::map<QString, QString>>();
};

// The MIME type whose default application opens `url`: a local file's or folder's own type
// ("inode/directory" for a folder), "x-scheme-handler/<scheme>" for a link.
QString desktopHandlerType(const QUrl& url);

// Whether the desktop's opener has a browser for `url` besides the MIME default: for a web address
// (http, https) it also tries each command of `browserVariable` (the BROWSER variable, a colon-separated
// list whose entries may carry arguments) and the x-www-browser alternative. `installed` says whether a
// program (a name looked up on PATH, or a path) can be run.
bool hasBrowserBesidesMimeDefault(const QUrl& url, const QString& browserVariable,
                                  const std::function<bool(const QString& program)>& installed);
