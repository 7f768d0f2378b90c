#pragma once

#include <string>
#include <string_view>

namespace TessarineAPI {

// The ASCII form of an error text for the guest: every character outside printable ASCII (a
// multi-byte UTF-8 character, a stray high byte, a control character) becomes one "?". Texts
// that go to the guest as ASCII only would otherwise arrive as nothing.
std::string asciiForm(std::string_view text);

} // namespace TessarineAPI
