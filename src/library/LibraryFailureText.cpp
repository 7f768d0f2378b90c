#include "library/LibraryFailureText.h"

#include "Companion/CompanionFailure.h"
#include "common/CancellationToken.h"

namespace library {

bool isCancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CompanionTransport::Cancelled&) {
        return true;
    } catch (const common::OperationCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromStdString(CompanionTransport::userMessage(error));
    } catch (...) {
        return QStringLiteral("The operation failed.");
    }
}

} // namespace library
