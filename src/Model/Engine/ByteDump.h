#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Model/Engine/TessarineBytes.h"
#include "common/Console.h"

// The transports' trace of raw traffic: 16 bytes a line as eight groups of four hexadecimal
// digits, padded to 40 columns, then the printable characters ("." for the others). Each line
// starts with the prefix ("->" received, "<-" sent).
std::vector<std::string> dumpLines(ByteView bytes, std::string_view prefix);

// Writes dumpLines to the console (standard output). Callable from any thread.
void dump(ByteView bytes, std::string_view prefix, common::Console& console);
