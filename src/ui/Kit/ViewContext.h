#pragma once

#include <memory>

#include "platform/Prompts.h"

class UserDefaults;
class WindowRegistry;

// What every window and root view is given by whoever makes it (the application, or a test): the
// prompts it asks its questions through, the user's defaults and the window registry that makes and
// raises the application's windows. Copies share the same parts.
class ViewContext {
  public:
    ViewContext(std::shared_ptr<platform::Prompts> prompts, std::shared_ptr<UserDefaults> defaults,
                WindowRegistry& windows);

    platform::Prompts& prompts() const { return *prompts_; }
    const std::shared_ptr<platform::Prompts>& sharedPrompts() const { return prompts_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    WindowRegistry& windows() const { return *windows_; }

  private:
    std::shared_ptr<platform::Prompts> prompts_;
    std::shared_ptr<UserDefaults> defaults_;
    WindowRegistry* windows_;
};
