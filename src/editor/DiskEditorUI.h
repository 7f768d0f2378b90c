#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include "platform/Prompts.h"

#include <memory>
#include <optional>

// What the editor model asks of its window, through the application's one prompt port: alerts and
// file panels shown on the window. The editor's own rules are kept here: its alerts are warnings
// whose first button is the default and whose Escape answers "Cancel" when there is one, else the
// first button, so Escape never discards or deletes; chosen paths come back as file addresses. Once
// the window it was given is gone, every question is declined. The model holds it weakly: with none,
// every confirmation declines and no panel is shown.
class DiskEditorUI {
  public:
    using Alert = platform::Alert;
    static Alert alert(QString title, QString message, QStringList buttons) {
        Alert made;
        made.title = std::move(title);
        made.message = std::move(message);
        made.buttons = std::move(buttons);
        return made;
    }

    // Questions go on `window` (application-modal when null) through `prompts`.
    DiskEditorUI(QObject* window, std::shared_ptr<platform::Prompts> prompts);

    // The index of the button the user chose; any other answer (dismissed) is -1.
    QCoro::Task<int> showAlert(Alert alert);
    // An open panel for several files (no folders), opening where the last files to import were
    // chosen; empty when cancelled.
    QCoro::Task<QList<QUrl>> chooseFiles(QString title);
    // The kind of file whose panel opens where the last import was chosen.
    static inline const QString importChooserKind = QStringLiteral("disk editor import");
    // An open panel for one folder (folders may be created); none when cancelled.
    QCoro::Task<std::optional<QUrl>> chooseFolder(QString title);
    // A save panel with a proposed name; none when cancelled. The panel itself asks about
    // replacing an existing file.
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(QString title, QString proposedName);

    // The answer Escape gives for these buttons.
    static int escapeButton(const QStringList& buttons);

  private:
    // A window was given and has gone: the questions are declined.
    bool windowClosed() const { return onWindow_ && window_.isNull(); }

    QPointer<QObject> window_;
    bool onWindow_;
    std::shared_ptr<platform::Prompts> prompts_;
};
