/*
 * Answers prompts from queues filled by a test, calling the callback before returning, so the
 * asking code has its answer at once. Each question is recorded first; an empty queue adds a test
 * failure but still answers, so the caller can run on.
 */
#include "FakePrompts.h"

#include "Drivers/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

std::string chooserText(const platform::ChooserRequest& request) {
    // Indexed by the enum's value, so the order here must match that of Kind's enumerators.
    static const char* const kinds[] = {"file chooser", "files chooser", "save chooser", "folder chooser"};
    return std::string(kinds[static_cast<int>(request.kind)]) + ": " + request.title.toStdString();
}

} // namespace

QPointer<QObject> FakePrompts::alert(QObject*, const platform::Alert& alert, Answered answered) {
    alerts << alert;
    if (alertAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected alert: " << alert.title.toStdString() << " / "
                      << alert.message.toStdString();
        answered(alert.escapeIndex());
    } else {
        answered(alertAnswers.takeFirst());
    }
    return nullptr;
}

void FakePrompts::choose(QObject*, const platform::ChooserRequest& request, Chosen chosen) {
    chooserRequests << request;
    // Only this kind takes whole lists; the other kinds share `fileAnswers` in the order they ask.
    if (request.kind == platform::ChooserRequest::Kind::openFiles) {
        if (filesAnswers.isEmpty()) {
            ADD_FAILURE() << "unexpected " << chooserText(request);
            chosen({});
            return;
        }
        chosen(filesAnswers.takeFirst());
        return;
    }
    if (fileAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected " << chooserText(request);
        chosen({});
        return;
    }
    const QString path = fileAnswers.takeFirst();
    // An empty queued path stands for a cancel and becomes an empty list, not a list holding one
    // empty path.
    chosen(path.isEmpty() ? QStringList() : QStringList{path});
}

void FakePrompts::openExternally(const QUrl& url, Opened opened) {
    openedUrls << url;
    opened(openSucceeds);
}

void FakePrompts::copyToClipboard(const QString& text) {
    copiedTexts << text;
}

FakeViewContext::FakeViewContext() : FakeViewContext(UserDefaults::inMemory()) {}

// Members are built in declaration order, so `prompts_` and `windows_` must stay declared before
// `context_`, which receives both.
FakeViewContext::FakeViewContext(std::shared_ptr<UserDefaults> defaults)
    : prompts_(std::make_shared<FakePrompts>()), context_(prompts_, std::move(defaults), windows_) {}
