#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "platform/Prompts.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"

class UserDefaults;

// Prompts answered by a test: answers are queued before the window asks, every question is recorded,
// and each is answered at once. A question without a queued answer fails the test at once with the
// question's text and answers "cancelled" (the escape button, or no path), so no real dialog runs.
class FakePrompts : public platform::Prompts {
  public:
    QList<platform::Alert> alerts;
    QList<platform::ChooserRequest> chooserRequests;
    QList<QUrl> openedUrls;
    QStringList copiedTexts;

    QList<int> alertAnswers;
    QStringList fileAnswers;
    QList<QStringList> filesAnswers;
    bool openSucceeds = true;

    QPointer<QObject> alert(QObject* window, const platform::Alert& alert, Answered answered) override;
    void choose(QObject* window, const platform::ChooserRequest& request, Chosen chosen) override;
    void openExternally(const QUrl& url, Opened opened) override;
    void copyToClipboard(const QString& text) override;
};

// A view context for a test: fake prompts, user defaults in memory and a registry of its own. It
// converts to the ViewContext that windows take; `->` reaches the fake prompts.
class FakeViewContext {
  public:
    FakeViewContext();
    explicit FakeViewContext(std::shared_ptr<UserDefaults> defaults);

    FakePrompts* operator->() const { return prompts_.get(); }
    FakePrompts& operator*() const { return *prompts_; }
    const ViewContext& context() const { return context_; }
    operator const ViewContext&() const { return context_; }
    WindowRegistry& windows() { return windows_; }

  private:
    std::shared_ptr<FakePrompts> prompts_;
    WindowRegistry windows_;
    ViewContext context_;
};
