/*
 * Answers prompts through return values taken from queues filled by a test, and installs such a
 * fake for the lifetime of a scope object. Requests are recorded before they are answered, and an
 * empty queue adds a test failure and returns a cancel-like answer.
 */
#include "FakeUserPrompts.h"

#include <gtest/gtest.h>

namespace {

QString nextPath(QStringList& answers, const char* what) {
    if (answers.isEmpty()) {
        ADD_FAILURE() << "unexpected " << what;
        return {};
    }
    return answers.takeFirst();
}

} // namespace

int FakeUserPrompts::alert(QWidget*, const Alert& alert) {
    alerts << alert;
    if (alertAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected alert: " << alert.title.toStdString();
        // Without an escape button the last one answers: two buttons and -1 give 1.
        return alert.escapeButton >= 0 ? alert.escapeButton : static_cast<int>(alert.buttons.size()) - 1;
    }
    return alertAnswers.takeFirst();
}

QString FakeUserPrompts::chooseFile(QWidget*, const ChooserRequest& request) {
    chooserRequests << request;
    return nextPath(fileAnswers, "file chooser");
}

QStringList FakeUserPrompts::chooseFiles(QWidget*, const ChooserRequest& request) {
    chooserRequests << request;
    if (filesAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected files chooser";
        return {};
    }
    return filesAnswers.takeFirst();
}

QString FakeUserPrompts::chooseSaveFile(QWidget*, const ChooserRequest& request) {
    chooserRequests << request;
    return nextPath(fileAnswers, "save chooser");
}

QString FakeUserPrompts::chooseFolder(QWidget*, const ChooserRequest& request) {
    chooserRequests << request;
    return nextPath(fileAnswers, "folder chooser");
}

bool FakeUserPrompts::openExternally(const QUrl& url) {
    openedUrls << url;
    return openSucceeds;
}

ScopedFakePrompts::ScopedFakePrompts() : fake_(std::make_shared<FakeUserPrompts>()) {
    // install() hands back the prompts it replaces, which the destructor puts back, so nested
    // scopes must end in reverse order.
    previous_ = UserPrompts::install(fake_);
}

ScopedFakePrompts::~ScopedFakePrompts() {
    UserPrompts::install(previous_);
}
