#pragma once

#include "platform/Prompts.h"

class QMessageBox;
class QWidget;

// The alert as a message box, ready to be shown: plain text, the buttons in the given order, Return on
// the default button and Escape on the escape button. Each button carries its index in the property
// "alertIndex".
QMessageBox* makeAlertBox(QWidget* parent, const platform::Alert& alert);

// The prompts as Qt dialogs that never block the event loop: window-modal message boxes and file
// dialogs, opened and answered through their signals.
class DialogPrompts final : public platform::Prompts {
  public:
    QPointer<QObject> alert(QObject* window, const platform::Alert& alert, Answered answered) override;
    void choose(QObject* window, const platform::ChooserRequest& request, Chosen chosen) override;
    void openExternally(const QUrl& url, Opened opened) override;
    void copyToClipboard(const QString& text) override;
};

// The MIME type whose default application opens `url`: a local file's or folder's own type
// ("inode/directory" for a folder), "x-scheme-handler/<scheme>" for a link.
QString desktopHandlerType(const QUrl& url);
