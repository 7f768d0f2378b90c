/*
 * Prints a line by its length, so the view needs no terminating null.
 */
#include "common/Console.h"

#include <cstdio>

namespace common {

void StandardOutputConsole::writeLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace common
