/*
 * Wraps a failure's message in the error object and picks the sentence to show, using the general
 * failure text when the message is empty or could not be decoded.
 */
#include "Bridge/YarrowDiskImageEditorError.h"

#include "Bridge/BackendBytes.h"
#include "common/GeneralFailure.h"

YarrowDiskImageEditorError YarrowDiskImageEditorError::withMessage(std::string_view message) {
    YarrowDiskImageEditorError error;
    error.localizedDescription = yarrow::text(message);
    return error;
}

QString userMessage(const YarrowDiskImageEditorError& error) {
    return error.localizedDescription.isEmpty() ? QString::fromUtf8(common::generalFailureText)
                                                : error.localizedDescription;
}
