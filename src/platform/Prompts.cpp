/*
 * Turns callback-style questions into awaitable ones and reports links or folders the desktop
 * could not open. The awaiting methods share one pattern: the callback holds a shared Pending, and
 * the coroutine waits on its future, which finishes with the answer or when the callback is
 * dropped. openOrExplain starts an opening and, on failure, raises an alert that offers to copy
 * the text.
 */
#include "platform/Prompts.h"

#include <QDir>
#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <memory>

namespace platform {

QStringList Alert::shownButtons() const {
    return buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : buttons;
}

// An index outside the shown buttons falls back to the last one: with three buttons, -1 and 5 both
// give 2. shownButtons is never empty, so the result is at least 0.
int Alert::escapeIndex() const {
    const auto count = static_cast<int>(shownButtons().size());
    return escapeButton >= 0 && escapeButton < count ? escapeButton : count - 1;
}

namespace {

// The answer of a question, handed to a coroutine through a future. A callback dropped without being
// called (its prompt went away) still finishes the future, with `unanswered`.
template <typename T> class Pending {
  public:
    explicit Pending(T unanswered) : unanswered_(std::move(unanswered)) { promise_.start(); }
    ~Pending() { deliver(unanswered_); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    QFuture<T> future() { return promise_.future(); }
    void deliver(T value) {
        // The destructor delivers too, so after a real answer its `unanswered` value stops here:
        // the first value wins.
        if (done_) {
            return;
        }
        done_ = true;
        promise_.addResult(std::move(value));
        promise_.finish();
    }

  private:
    QPromise<T> promise_;
    T unanswered_;
    bool done_ = false;
};

} // namespace

QCoro::Task<int> Prompts::ask(QObject* window, Alert alert) {
    auto pending = std::make_shared<Pending<int>>(Alert::dismissed);
    QFuture<int> future = pending->future();
    this->alert(window, alert, [pending](int button) { pending->deliver(button); });
    // Gives up this frame's share. Kept, it would hold the Pending alive during the wait, and a
    // dropped callback would never finish the future.
    pending.reset();
    co_return co_await qCoro(future).waitForFinished();
}

QCoro::Task<QStringList> Prompts::choosePaths(QObject* window, ChooserRequest request) {
    auto pending = std::make_shared<Pending<QStringList>>(QStringList());
    QFuture<QStringList> future = pending->future();
    choose(window, request, [pending](QStringList paths) { pending->deliver(std::move(paths)); });
    pending.reset();
    co_return co_await qCoro(future).waitForFinished();
}

void openOrExplain(Prompts& prompts, QObject* window, const QUrl& url) {
    // The prompts outlive every window; the window may close before the desktop answers.
    const QPointer<QObject> asker(window);
    // A null `asker` later can mean that no window was given or that it has closed. This tells
    // them apart, so a call without a window still gets its alert.
    const bool hadWindow = window != nullptr;
    prompts.openExternally(url, [&prompts, asker, hadWindow, url](bool opened) {
        if (opened || (hadWindow && !asker)) {
            return;
        }
        prompts.alert(asker, openFailureAlert(url), [&prompts, url](int button) {
            // Button 0 is the copy button of openFailureAlert; OK (1) and Alert::dismissed (-1) do
            // nothing.
            if (button == 0) {
                prompts.copyToClipboard(openFailureText(url));
            }
        });
    });
}

QString openFailureText(const QUrl& url) {
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
}

Alert openFailureAlert(const QUrl& url) {
    const bool folder = url.isLocalFile();
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.title = folder ? QStringLiteral("The folder could not be shown")
                         : QStringLiteral("The page could not be opened");
    alert.message = (folder ? QStringLiteral("No file manager is set up to open folders. The folder is:\n\n")
                            : QStringLiteral("No web browser is set up to open links. The address is:\n\n")) +
                    openFailureText(url);
    alert.buttons = {folder ? QStringLiteral("Copy Path") : QStringLiteral("Copy Address"),
                     QStringLiteral("OK")};
    alert.defaultButton = 1;
    alert.escapeButton = 1;
    alert.identifier = QStringLiteral("tessarine-open-failure");
    return alert;
}

bool openWebLink(Prompts& prompts, const QUrl& url, QObject* window) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    // True below means only that the link was handed over; a failed opening shows up in
    // openOrExplain's alert.
    openOrExplain(prompts, window, url);
    return true;
}

} // namespace platform
