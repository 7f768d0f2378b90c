/*
 * Puts the companion's questions to the user through the shared prompts and remembers each alert
 * under its key. An alert finishes either with an answer, which returns through the caller's
 * callback, or through endSheet, which removes it from outside. The map holds guarded pointers: an
 * alert deleted elsewhere reads as null, though its entry stays until the key is ended or used
 * again.
 */
#include "ui/Companion/SessionWindowPrompts.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

#include <memory>

SessionWindowPrompts::SessionWindowPrompts(std::shared_ptr<platform::Prompts> prompts)
    : prompts_(std::move(prompts)) {}

SessionWindowPrompts::~SessionWindowPrompts() {
    for (auto& [key, sheet] : sheets_) {
        if (sheet) {
            // Signals are cut first because deleteLater leaves the sheet alive until the event
            // loop runs, and a click in that time must not reach a receiver.
            sheet->disconnect();
            sheet->deleteLater();
        }
    }
}

void SessionWindowPrompts::showSheet(const common::Uuid& key, QObject* window, const Alert& alert,
                                     std::function<void(int response)> answered) {
    // Works on a copy because the caller's alert is const. The style is always replaced, the
    // identifier only when it is empty.
    Alert shown = alert;
    shown.style = Alert::Style::warning;
    if (shown.identifier.isEmpty()) {
        shown.identifier = QString::fromUtf8(sheetObjectName);
    }
    QPointer<QObject> sheet = prompts_->alert(window, shown, [answered = std::move(answered)](int response) {
        // A dismissal is translated to abortedResponse, the value the companion's side works with;
        // other responses pass through unchanged.
        answered(response == Alert::dismissed ? abortedResponse : response);
    });
    sheets_[key] = sheet;
}

void SessionWindowPrompts::endSheet(const common::Uuid& key) {
    auto found = sheets_.find(key);
    if (found == sheets_.end()) {
        return;
    }
    QPointer<QObject> sheet = found->second;
    // The entry goes before the sheet does, so code that runs during the deletion no longer finds
    // this key.
    sheets_.erase(found);
    if (auto* widget = qobject_cast<QWidget*>(sheet.data())) {
        widget->hide();
    }
    // Deleted at once, so the sheet is gone when this returns. If it was already destroyed the
    // pointer is null, and deleting null does nothing.
    delete sheet.data();
}

bool SessionWindowPrompts::isVisible(QObject* window) const {
    auto* widget = qobject_cast<QWidget*>(window);
    return widget && widget->isVisible();
}

void SessionWindowPrompts::activateApplication(QObject* window) {
    auto* widget = qobject_cast<QWidget*>(window);
    if (!widget) {
        return;
    }
    // The given widget may be a child, so the top-level window that holds it is the one restored,
    // raised and activated.
    QWidget* top = widget->window();
    if (top->isMinimized()) {
        top->showNormal();
    }
    top->raise();
    top->activateWindow();
}

void SessionWindowPrompts::chooseDesktopEntry(const QString& title,
                                              std::function<void(std::optional<QString> path)> chosen) {
    platform::ChooserRequest request;
    request.title = title;
    request.folder = QStringLiteral("/usr/share/applications");
    request.nameFilters = {QStringLiteral("Applications (*.desktop)")};
    request.identifier = QString::fromUtf8(chooserObjectName);
    prompts_->choose(QApplication::activeWindow(), request,
                     [chosen = std::move(chosen)](const QStringList& paths) {
                         // An empty list becomes nullopt, which tells the caller that nothing was
                         // chosen; of several paths only the first is used.
                         chosen(paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.constFirst()));
                     });
}

void SessionWindowPrompts::showFolder(const QString& path) {
    platform::openOrExplain(*prompts_, QApplication::activeWindow(), QUrl::fromLocalFile(path));
}

QObject* SessionWindowPrompts::sheet(const common::Uuid& key) const {
    auto found = sheets_.find(key);
    return found == sheets_.end() ? nullptr : found->second.data();
}
