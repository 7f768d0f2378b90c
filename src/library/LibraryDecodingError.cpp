/*
 * Builds the exception's message, either from a place and a problem, with "top level" for an empty
 * place, or from a text taken unchanged.
 */
#include "library/LibraryDecodingError.h"

namespace library {

LibraryDecodingError::LibraryDecodingError(const std::string& where, const std::string& problem)
    : std::runtime_error("The library data could not be read (" +
                         (where.empty() ? std::string("top level") : where) + ": " + problem + ").") {}

LibraryDecodingError::LibraryDecodingError(const std::string& message) : std::runtime_error(message) {}

} // namespace library
