#include "DiskEditorWidgetUI.h"

#include "ui/Kit/UserPrompts.h"

namespace {

// Built outside the coroutines: braced initialisers inside them are best avoided with this compiler.
::Alert kitAlert(const DiskEditorUI::Alert& alert) {
    ::Alert shown;
    shown.title = alert.message;
    shown.message = alert.informativeText;
    if (!alert.buttons.isEmpty())
        shown.buttons = alert.buttons;
    shown.style = ::Alert::Style::warning;
    shown.defaultButton = 0;
    shown.escapeButton = DiskEditorWidgetUI::escapeButton(shown.buttons);
    return shown;
}

ChooserRequest chooser(const QString& title, const QString& proposedName = QString()) {
    ChooserRequest request;
    request.title = title;
    request.proposedName = proposedName;
    return request;
}

std::optional<QUrl> urlOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

QList<QUrl> urlsOf(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

int DiskEditorWidgetUI::escapeButton(const QStringList& buttons) {
    const qsizetype cancel = buttons.indexOf(QStringLiteral("Cancel"));
    return cancel >= 0 ? int(cancel) : 0;
}

QCoro::Task<int> DiskEditorWidgetUI::showAlert(Alert alert) {
    if (!window_)
        co_return -1;
    co_return UserPrompts::current().alert(window_, kitAlert(alert));
}

QCoro::Task<QList<QUrl>> DiskEditorWidgetUI::chooseFiles(QString title) {
    if (!window_)
        co_return QList<QUrl>();
    co_return urlsOf(UserPrompts::current().chooseFiles(window_, chooser(title)));
}

QCoro::Task<std::optional<QUrl>> DiskEditorWidgetUI::chooseFolder(QString title) {
    if (!window_)
        co_return std::nullopt;
    co_return urlOf(UserPrompts::current().chooseFolder(window_, chooser(title)));
}

QCoro::Task<std::optional<QUrl>> DiskEditorWidgetUI::chooseSaveFile(QString title, QString proposedName) {
    if (!window_)
        co_return std::nullopt;
    co_return urlOf(UserPrompts::current().chooseSaveFile(window_, chooser(title, proposedName)));
}
