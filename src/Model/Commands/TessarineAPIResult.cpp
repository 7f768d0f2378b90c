/*
 * Builds the exact bytes of a reply, with a success head or a numbered failure line.
 */
#include "Model/Commands/TessarineAPIResult.h"

#include <cstdio>

// A result made by later renders as an empty success; the real text belongs to the outcome given
// to answerWhenDone.
std::string TessarineAPIResult::rendered() const {
    return succeeded_ ? tessarineAPISuccess(text_) : tessarineAPIFailure(code_, text_);
}

std::string tessarineAPISuccess(std::string_view text) {
    std::string reply = "OK command successful\n\r";
    reply += text;
    return reply;
}

std::string tessarineAPIFailure(std::uint8_t code, std::string_view text) {
    char number[8];
    // Code 10 prints as "010".
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(code));
    std::string reply = "FAIL ";
    reply += number;
    reply += ' ';
    reply += text;
    reply += '\r';
    return reply;
}
