#pragma once

#include <string>
#include <string_view>
#include <vector>

// The browse search: whitespace-separated tokens that must all occur in a text, compared without
// regard to letter case and diacritics. Texts are UTF-8; plain ASCII takes a fast path.
namespace library::search_text {

// The text with diacritics removed (compatibility decomposition without combining marks) and case
// folded.
std::string folded(std::string_view text);

// The folded tokens of a search text (split at any white space); none for a text of only blanks and
// line breaks.
std::vector<std::string> tokens(std::string_view searchText);

// Every folded token occurs in one of the folded texts (a token holds no blank, so it never spans
// two texts joined by a blank).
bool containsAll(const std::vector<std::string>& foldedTokens, std::string_view first,
                 std::string_view second = {});

} // namespace library::search_text
