/*
 * Puts the editor's questions to the user by turning each into a prompt request, waiting for the
 * answer and converting chosen paths to file URLs. A question whose window has gone returns its
 * declining answer at once. Otherwise the coroutine holds its own reference to the prompts until
 * the answer is there.
 */
#include "editor/DiskEditorUI.h"

namespace {

// Built outside the coroutines: braced initialisers inside them are best avoided with this compiler.
platform::Alert editorAlert(const DiskEditorUI::Alert& alert) {
    platform::Alert shown = alert;
    // The buttons must be set before the Escape index is worked out, so that the index refers to
    // the list the user sees. Style and default button replace whatever the caller gave.
    shown.buttons = alert.shownButtons();
    shown.style = platform::Alert::Style::warning;
    shown.defaultButton = 0;
    shown.escapeButton = DiskEditorUI::escapeButton(shown.buttons);
    return shown;
}

platform::ChooserRequest chooser(platform::ChooserRequest::Kind kind, const QString& title,
                                 const QString& proposedName = QString(),
                                 const QString& remembered = QString()) {
    platform::ChooserRequest request;
    request.kind = kind;
    request.title = title;
    request.proposedName = proposedName;
    request.remembered = remembered;
    return request;
}

// An empty list means that nothing was chosen; paths after the first are ignored.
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

// The window pointer becomes null when the window is destroyed, which would look just like having
// been given none; onWindow_ keeps the two cases apart.
DiskEditorUI::DiskEditorUI(QObject* window, std::shared_ptr<platform::Prompts> prompts)
    : window_(window), onWindow_(window != nullptr), prompts_(std::move(prompts)) {}

// Save, Discard, Cancel gives 2, and a lone OK gives 0. The match is exact, so a button worded
// otherwise falls back to the first.
int DiskEditorUI::escapeButton(const QStringList& buttons) {
    const qsizetype cancel = buttons.indexOf(QStringLiteral("Cancel"));
    return cancel >= 0 ? int(cancel) : 0;
}

// Each question copies what it needs before waiting: the editor may drop this object while a dialog
// is open, and the answer then still arrives safely.
QCoro::Task<int> DiskEditorUI::showAlert(Alert alert) {
    if (windowClosed())
        co_return platform::Alert::dismissed;
    // The local copy lives in the coroutine's frame and keeps the prompts alive through the wait.
    // No member may be used after co_await, because this object may be gone by then.
    const std::shared_ptr<platform::Prompts> prompts = prompts_;
    const int answer = co_await prompts->ask(window_, editorAlert(alert));
    co_return answer;
}

QCoro::Task<QList<QUrl>> DiskEditorUI::chooseFiles(QString title) {
    if (windowClosed())
        co_return QList<QUrl>();
    const std::shared_ptr<platform::Prompts> prompts = prompts_;
    // This is the one panel that passes a remembered kind; the folder and save panels leave it
    // empty.
    const QStringList paths = co_await prompts->choosePaths(
        window_, chooser(platform::ChooserRequest::Kind::openFiles, title, QString(), importChooserKind));
    co_return urlsOf(paths);
}

QCoro::Task<std::optional<QUrl>> DiskEditorUI::chooseFolder(QString title) {
    if (windowClosed())
        co_return std::nullopt;
    const std::shared_ptr<platform::Prompts> prompts = prompts_;
    const QStringList paths =
        co_await prompts->choosePaths(window_, chooser(platform::ChooserRequest::Kind::folder, title));
    co_return urlOf(paths);
}

// The texts are taken by value because a coroutine keeps its parameters in its frame, where a
// reference could dangle once it is suspended.
QCoro::Task<std::optional<QUrl>> DiskEditorUI::chooseSaveFile(QString title, QString proposedName) {
    if (windowClosed())
        co_return std::nullopt;
    const std::shared_ptr<platform::Prompts> prompts = prompts_;
    const QStringList paths = co_await prompts->choosePaths(
        window_, chooser(platform::ChooserRequest::Kind::saveFile, title, proposedName));
    co_return urlOf(paths);
}
