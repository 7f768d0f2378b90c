/*
 * Answers one text API line: the first word is skipped, port commands are parsed, all else yields
 * failure 10.
 */
#include "TessarineHost.h"
std::string TessarineHost::processTessarineAPICommand(std::string_view line) {
    auto words = TessarineAPI::splitWords(line);
    TessarineAPIWords arguments(words);
    arguments = arguments.subspan(1);
    if (!arguments.empty() && arguments[0] == "port") return parsePortCommand(arguments.subspan(1)).rendered();
    return TessarineAPIResult::failure(10, "x").rendered();
}
