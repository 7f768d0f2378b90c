#pragma once

#include <string>
#include <string_view>

// Text for the activity log and standard output with its control bytes (0x00-0x1F, 0x7F) written
// as \xHH, so that a name sent by the guest cannot split or forge a log line. Other bytes pass.
std::string escapedControlBytes(std::string_view text);
