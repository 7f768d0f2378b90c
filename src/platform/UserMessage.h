#pragma once

#include <QString>

#include <exception>

// The sentence a user reads for an error. Each error type has its overload next to it, in its own
// area; these two are the floor every area shares: any exception by its own text, and a failure
// carried as an exception pointer (work off the main thread ends with one). An error whose own text
// is already its sentence (the engine's FileError, the shared floor's FileFailure) needs no overload:
// the first one words it.
QString userMessage(const std::exception& error);
// The failure's own sentence; a general sentence for a failure that is no std::exception.
QString userMessage(const std::exception_ptr& failure);

namespace platform {
// What a user reads when a failure has no sentence of its own.
extern const QString generalFailure;
} // namespace platform
