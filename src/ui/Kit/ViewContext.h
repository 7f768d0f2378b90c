#pragma once

#include <QPointer>
#include <memory>

#include "platform/Prompts.h"

class TessarineSession;
class UserDefaults;
class WindowRegistry;

// What every window and root view is given by whoever makes it (the application, or a test): the
// prompts it asks its questions through, the user's defaults, the window registry that makes and
// raises the application's windows and, for the views of a window that serves one document, that
// document's session. Copies share the same parts.
class ViewContext {
  public:
    ViewContext(std::shared_ptr<platform::Prompts> prompts, std::shared_ptr<UserDefaults> defaults,
                WindowRegistry& windows);

    platform::Prompts& prompts() const { return *prompts_; }
    const std::shared_ptr<platform::Prompts>& sharedPrompts() const { return prompts_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    WindowRegistry& windows() const { return *windows_; }

    // A copy that also carries a document's session: the window serving that document gives it to
    // its views. The session is not owned: it lives as long as that window's content.
    ViewContext withSession(TessarineSession& session) const;
    bool hasSession() const;
    // The session this context carries; a context without one (or whose session is gone) is a
    // programming error and ends the program.
    TessarineSession& session() const;

  private:
    std::shared_ptr<platform::Prompts> prompts_;
    std::shared_ptr<UserDefaults> defaults_;
    WindowRegistry* windows_;
    QPointer<TessarineSession> session_;
};
