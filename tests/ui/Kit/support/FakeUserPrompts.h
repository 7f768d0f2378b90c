#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "ui/Kit/UserPrompts.h"

// Prompts answered by a test: answers are queued before the window asks, and every question is
// recorded. A question without a queued answer fails the test and answers "cancelled" (the escape
// button, or an empty path).
class FakeUserPrompts : public UserPrompts {
  public:
    QList<Alert> alerts;
    QList<ChooserRequest> chooserRequests;
    QList<QUrl> openedUrls;

    QList<int> alertAnswers;
    QStringList fileAnswers;
    QList<QStringList> filesAnswers;
    bool openSucceeds = true;

    int alert(QWidget* parent, const Alert& alert) override;
    QString chooseFile(QWidget* parent, const ChooserRequest& request) override;
    QStringList chooseFiles(QWidget* parent, const ChooserRequest& request) override;
    QString chooseSaveFile(QWidget* parent, const ChooserRequest& request) override;
    QString chooseFolder(QWidget* parent, const ChooserRequest& request) override;
    bool openExternally(const QUrl& url) override;
};

// Installs a FakeUserPrompts for the life of the scope and puts the previous prompts back after.
class ScopedFakePrompts {
  public:
    ScopedFakePrompts();
    ~ScopedFakePrompts();
    FakeUserPrompts* operator->() const { return fake_.get(); }
    FakeUserPrompts& operator*() const { return *fake_; }

  private:
    std::shared_ptr<FakeUserPrompts> fake_;
    std::shared_ptr<UserPrompts> previous_;
};
