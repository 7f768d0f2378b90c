#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CompanionSession;

// The disk editor's side of one registered session: made once when the session is registered and
// kept with its registry entry. The application fills it with the served-drive editor host and the
// editor window coordinator.
class CompanionEditorHost {
  public:
    virtual ~CompanionEditorHost() = default;
    // Opens the one editor window for the drive, or brings the open editor window to the front.
    virtual void edit(std::int64_t driveNumber) = 0;
};

using CompanionEditorHostFactory =
    std::function<std::unique_ptr<CompanionEditorHost>(CompanionSession& session)>;
