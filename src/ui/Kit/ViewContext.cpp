#include "ui/Kit/ViewContext.h"

#include "Drivers/UserDefaults.h"
#include "ui/Kit/WindowRegistry.h"

ViewContext::ViewContext(std::shared_ptr<platform::Prompts> prompts, std::shared_ptr<UserDefaults> defaults,
                         WindowRegistry& windows)
    : prompts_(std::move(prompts)), defaults_(std::move(defaults)), windows_(&windows) {}
