/*
 * Opens the disk editor, keeps it to one at a time and takes it down again. A request sets
 * opening_ and runs a coroutine that begins a host session, opens a store on its data, lists the
 * contents and builds a model. The model waits in pending_ while the window registry calls back
 * into makeWindow, which releases it to the new window. From then on editor_ and window_ are
 * guarded pointers, and the model's onFinished callback leads to the teardown. If a step before
 * that throws, a session already begun is cancelled on the host.
 */
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "platform/UserMessage.h"

#include "editor/DiskEditorUI.h"
#include "ui/Editor/DiskImageEditorWindow.h"

#include "editor/DiskEditorFailure.h"
#include "editor/DiskImageEditorModel.h"
#include "editor/DiskImageEditorStore.h"

#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

DiskImageEditorCoordinator::DiskImageEditorCoordinator(const ViewContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    context_.windows().add(windowId::diskEditor, [this] { return makeWindow(); });
}

// The model's onFinished callback captures this object, so the window and the model it owns must
// not outlive it. The guarded pointer is null when the window has already gone, and the delete
// then does nothing.
DiskImageEditorCoordinator::~DiskImageEditorCoordinator() {
    delete window_.data();
}

void DiskImageEditorCoordinator::edit(int drive, std::shared_ptr<DiskEditorHost> host) {
    if (!opening_ && !editor_ && host) {
        // Set before the task starts, because the coroutine runs at once up to its first
        // suspension and a second request may arrive while it waits.
        opening_ = true;
        openTask(drive, std::move(host));
        return;
    }
    if (window_) {
        context_.windows().open(windowId::diskEditor);
    }
}

QCoro::Task<> DiskImageEditorCoordinator::openTask(int drive, std::shared_ptr<DiskEditorHost> host) {
    std::optional<DiskEditorSession> session;
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        QCoro::Task<DiskEditorSession> beginning = host->beginDiskEditor(drive);
        // Stored before presenting begins, so a failure in the later steps still finds the session
        // to cancel. If beginning itself throws, it stays empty and there is nothing to give back.
        session = co_await beginning;
        QCoro::Task<> presenting = present(*session, host);
        co_await presenting;
    } catch (const DiskEditorCancellation&) {
        cancelled = true; // the user said Cancel, or the drive went: nothing to report
    } catch (...) {       // the opening's task entry: any failure is shown in an alert below
        failure = userMessage(std::current_exception());
    }
    // C++ allows no co_await inside a catch handler, so the handlers only record the outcome and
    // the cancelling is awaited here.
    if (failure || cancelled) {
        if (session) { // give the drive back to the guest unchanged
            try {
                QCoro::Task<> cancelling = host->cancelDiskEditor(*session);
                co_await cancelling;
            } catch (const std::exception&) {
                // The failure that ended the opening is the one shown; the drive's lease ends with
                // the host either way.
            }
        }
        opening_ = false;
        if (failure)
            showError(*failure);
    }
    opening_ = false;
}

namespace {
std::unique_ptr<DiskImageEditorModel> makeModel(std::shared_ptr<DiskImageEditorStore> store,
                                                DiskEditorContents contents, DiskEditorSession session,
                                                std::shared_ptr<DiskEditorHost> host) {
    DiskImageEditorModel::Setup setup;
    setup.store = std::move(store);
    setup.host = std::move(host);
    // The fields are copied out of the session first; it is moved into the setup only as the last
    // step, and reading it after that would find emptied values.
    setup.sourceURL = session.sourceURL;
    setup.name = session.name;
    setup.original = session.data;
    setup.contents = std::move(contents);
    setup.sourceReadOnly = !session.canApply;
    setup.session = std::move(session);
    return std::make_unique<DiskImageEditorModel>(std::move(setup));
}
} // namespace

QCoro::Task<> DiskImageEditorCoordinator::present(DiskEditorSession session,
                                                  std::shared_ptr<DiskEditorHost> host) {
    QCoro::Task<std::shared_ptr<DiskImageEditorStore>> opening =
        DiskImageEditorStore::open(session.data, std::nullopt);
    std::shared_ptr<DiskImageEditorStore> store = co_await opening;
    QCoro::Task<DiskEditorContents> listing = store->contents(QString());
    DiskEditorContents root = co_await listing;
    show(makeModel(std::move(store), std::move(root), std::move(session), std::move(host)));
}

void DiskImageEditorCoordinator::show(std::unique_ptr<DiskImageEditorModel> model) {
    // makeWindow takes the model out of pending_ during the open call. The reset afterwards
    // destroys a model that was not taken, so it cannot turn up in a later window.
    pending_ = std::move(model);
    context_.windows().open(windowId::diskEditor);
    pending_.reset();
    emit editorChanged();
}

QWidget* DiskImageEditorCoordinator::makeWindow() {
    if (!pending_)
        return nullptr; // the window comes only with a model: `edit` makes one first
    DiskImageEditorModel* editor = pending_.release();
    auto* window = new DiskImageEditorWindow(editor);
    editor->setParent(window); // goes with the window, after the view that shows it
    ui_ = std::make_shared<DiskEditorUI>(window, context_.sharedPrompts());
    editor->setUI(ui_);
    editor->onFinished = [this] { finish(); };
    connect(window, &DiskImageEditorWindow::closeRequested, this,
            &DiskImageEditorCoordinator::windowShouldClose);
    // The editor follows the interface's text size like every other window.
    bindTextScale(window, context_.defaults());
    editor_ = editor;
    window_ = window;
    // Centres the window on the primary screen's free area. With 1920 by 1080 free at the origin
    // and a 1050 by 700 window, (959, 539) minus (524, 349) puts the corner at (435, 190).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return window;
}

// A close request during a running operation is dropped; the window stays, since its close event
// was already ignored.
void DiskImageEditorCoordinator::windowShouldClose() {
    if (editor_ && !editor_->busy())
        editor_->close();
}

void DiskImageEditorCoordinator::finish() {
    // The members are cleared before the window is closed, so code reached from here on already
    // sees no editor and may begin a new one.
    QPointer<DiskImageEditorWindow> window = window_;
    window_ = nullptr;
    editor_ = nullptr;
    ui_.reset();
    if (window) {
        context_.windows().forget(windowId::diskEditor);
        window->closeForGood();
        window->deleteLater(); // the model is its child: both go once this turn has ended
    }
    emit editorChanged();
}

bool DiskImageEditorCoordinator::prepareToQuit() {
    if (!editor_ && !opening_)
        return true;
    if (window_) {
        context_.windows().open(windowId::diskEditor);
    }
    platform::Alert alert;
    alert.title = QStringLiteral("Finish disk editing before quitting");
    alert.message = editor_ ? editor_->presentation().closeNotice
                            : QStringLiteral("Finish opening the Disk Image Editor before quitting.");
    alert.buttons = QStringList{QStringLiteral("Return to Editor")};
    alert.style = platform::Alert::Style::warning;
    alert.escapeButton = 0;
    // While the editor is still opening there is no window yet, so the alert goes on the active
    // one. Its answer is not used: quitting is refused either way.
    context_.prompts().alert(window_ ? static_cast<QWidget*>(window_) : QApplication::activeWindow(), alert,
                             [](int) {});
    return false;
}

void DiskImageEditorCoordinator::showError(const QString& message) {
    platform::Alert alert;
    alert.title = QStringLiteral("Cannot open Disk Image Editor");
    alert.message = message;
    alert.style = platform::Alert::Style::warning;
    context_.prompts().alert(QApplication::activeWindow(), alert, [](int) {});
}
