#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "platform/Prompts.h"

#include <optional>

// What the editor model asks of its window: alerts and file panels shown as sheets on it. The
// window implements it; tests answer it. The model holds it weakly: with no window every
// confirmation declines and no panel is shown.
class DiskEditorUI {
  public:
    // The first button is the default; the window decides the style and which button Escape answers.
    using Alert = platform::Alert;
    static Alert alert(QString title, QString message, QStringList buttons) {
        Alert made;
        made.title = std::move(title);
        made.message = std::move(message);
        made.buttons = std::move(buttons);
        return made;
    }

    virtual ~DiskEditorUI() = default;

    // The index of the button the user chose; any other answer (dismissed) is -1.
    virtual QCoro::Task<int> showAlert(Alert alert) = 0;
    // An open panel for several files (no folders); empty when cancelled.
    virtual QCoro::Task<QList<QUrl>> chooseFiles(QString title) = 0;
    // An open panel for one folder (folders may be created); none when cancelled.
    virtual QCoro::Task<std::optional<QUrl>> chooseFolder(QString title) = 0;
    // A save panel with a proposed name; none when cancelled. The panel itself asks about
    // replacing an existing file.
    virtual QCoro::Task<std::optional<QUrl>> chooseSaveFile(QString title, QString proposedName) = 0;
};
