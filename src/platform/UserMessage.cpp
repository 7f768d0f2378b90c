#include "platform/UserMessage.h"

#include "common/GeneralFailure.h"

#include <system_error>

namespace platform {
const QString generalFailure = QString::fromUtf8(common::generalFailureText);
} // namespace platform

QString userMessage(const std::exception& error) {
    // A failed system call: the system's own sentence for its error number, without the call.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return QString::fromStdString(system->code().message());
    }
    const QString text = QString::fromUtf8(error.what()).trimmed();
    return text.isEmpty() ? platform::generalFailure : text;
}

QString userMessage(const std::exception_ptr& failure) {
    if (!failure) {
        return platform::generalFailure;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userMessage(error);
    } catch (...) { // wording any failure: one that is no std::exception has no text of its own
        // The general sentence stands for it.
    }
    return platform::generalFailure;
}
