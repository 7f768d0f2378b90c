#pragma once

#include <QString>

#include <string_view>

// The one error object of the disk editor's backend: every failure of a backend method is
// reported as this domain, code 1, and one whole user-facing sentence.
struct YarrowDiskImageEditorError {
    static constexpr const char* kDomain = "YarrowDiskImageEditor";

    QString domain = QString::fromLatin1(kDomain);
    int code = 1;
    QString localizedDescription;

    // The error for a failure message (its bytes decoded as UTF-8; invalid UTF-8 gives the
    // empty text).
    static YarrowDiskImageEditorError withMessage(std::string_view message);
};

// The sentence a user reads for the error: its own, or a general one when it has none.
QString userMessage(const YarrowDiskImageEditorError& error);
