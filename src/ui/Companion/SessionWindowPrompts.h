#pragma once

#include "Companion/Integration/CompanionUserInterface.h"

#include <QPointer>

#include <map>
#include <memory>

// The companion integration's questions on Qt Widgets, all through the application's prompts: each
// alert is a window-modal warning on the session's (or the library's) window, kept by its key so it
// can be ended from outside; the companion application is chosen among desktop entries; folders open
// in the file manager.
class SessionWindowPrompts final : public CompanionUserInterface {
  public:
    explicit SessionWindowPrompts(std::shared_ptr<platform::Prompts> prompts);
    ~SessionWindowPrompts() override;

    void showSheet(const common::Uuid& key, QObject* window, const Alert& alert,
                   std::function<void(int response)> answered) override;
    void endSheet(const common::Uuid& key) override;
    bool isVisible(QObject* window) const override;
    void activateApplication(QObject* window) override;
    void chooseDesktopEntry(const QString& title,
                            std::function<void(std::optional<QString> path)> chosen) override;
    void showFolder(const QString& path) override;

    // The open sheet of a key (for tests), or null.
    QObject* sheet(const common::Uuid& key) const;

    static constexpr const char* sheetObjectName = "companion-permission-sheet";
    static constexpr const char* chooserObjectName = "companion-application-chooser";

  private:
    std::shared_ptr<platform::Prompts> prompts_;
    std::map<common::Uuid, QPointer<QObject>> sheets_;
};
