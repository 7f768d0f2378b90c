#include "ui/Editor/DiskEditorWidgetUI.h"

namespace {

// Built outside the coroutines: braced initialisers inside them are best avoided with this compiler.
// The editor's alerts are warnings whose first button is the default.
platform::Alert kitAlert(const DiskEditorUI::Alert& alert) {
    platform::Alert shown = alert;
    shown.buttons = alert.shownButtons();
    shown.style = platform::Alert::Style::warning;
    shown.defaultButton = 0;
    shown.escapeButton = DiskEditorWidgetUI::escapeButton(shown.buttons);
    return shown;
}

platform::ChooserRequest chooser(platform::ChooserRequest::Kind kind, const QString& title,
                                 const QString& proposedName = QString()) {
    platform::ChooserRequest request;
    request.kind = kind;
    request.title = title;
    request.proposedName = proposedName;
    return request;
}

std::optional<QUrl> urlOf(const QStringList& paths) {
    if (paths.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(paths.constFirst());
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

// Each question copies what it needs before waiting: the editor may drop this object while a dialog
// is open, and the answer then still arrives safely.
QCoro::Task<int> DiskEditorWidgetUI::showAlert(Alert alert) {
    if (!window_)
        co_return -1;
    const ViewContext context = context_;
    const int answer = co_await context.prompts().ask(window_, kitAlert(alert));
    co_return answer;
}

QCoro::Task<QList<QUrl>> DiskEditorWidgetUI::chooseFiles(QString title) {
    if (!window_)
        co_return QList<QUrl>();
    const ViewContext context = context_;
    const QStringList paths = co_await context.prompts().choosePaths(
        window_, chooser(platform::ChooserRequest::Kind::openFiles, title));
    co_return urlsOf(paths);
}

QCoro::Task<std::optional<QUrl>> DiskEditorWidgetUI::chooseFolder(QString title) {
    if (!window_)
        co_return std::nullopt;
    const ViewContext context = context_;
    const QStringList paths = co_await context.prompts().choosePaths(
        window_, chooser(platform::ChooserRequest::Kind::folder, title));
    co_return urlOf(paths);
}

QCoro::Task<std::optional<QUrl>> DiskEditorWidgetUI::chooseSaveFile(QString title, QString proposedName) {
    if (!window_)
        co_return std::nullopt;
    const ViewContext context = context_;
    const QStringList paths = co_await context.prompts().choosePaths(
        window_, chooser(platform::ChooserRequest::Kind::saveFile, title, proposedName));
    co_return urlOf(paths);
}
