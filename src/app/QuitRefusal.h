#pragma once

#include <QString>

#include "platform/Prompts.h"

// The alerts of a quit that could not keep the guest's disk changes: the refusal, which names the
// folder and says the quit was cancelled, with its two ways out, and the second confirmation of
// quitting without the changes. Plain texts; the application asks them through the prompt port.
namespace quitRefusal {

// The refusal's buttons, by index.
enum Button { chooseFolder = 0, quitWithoutKeeping = 1, cancel = 2 };
// The confirmation's buttons, by index.
enum Confirmation { confirmQuit = 0, keepRunning = 1 };

platform::Alert refusal(const QString& folder, const QString& reason);
platform::Alert discardConfirmation();
// The chooser for another folder.
platform::ChooserRequest folderChooser();

} // namespace quitRefusal
