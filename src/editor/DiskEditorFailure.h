#pragma once

#include "Bridge/YarrowDiskImageEditorError.h"

#include <QString>

#include <exception>
#include <string>

// How the disk editor's operations fail. Every failure carries the text the user reads:
// `DiskEditorFailure` the editor's own refusals word for word, `DiskEditorEngineFailure` the
// backend's sentence, `DiskEditorFileFailure` a file error of the system in its own words, and
// `DiskEditorCancellation` an operation the user or a vanished drive called off.
class DiskEditorError : public std::exception {
  public:
    explicit DiskEditorError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

  private:
    QString message_;
    std::string what_;
};

class DiskEditorFailure : public DiskEditorError {
  public:
    using DiskEditorError::DiskEditorError;
};

class DiskEditorEngineFailure : public DiskEditorError {
  public:
    explicit DiskEditorEngineFailure(const YarrowDiskImageEditorError& error);
};

class DiskEditorFileFailure : public DiskEditorError {
  public:
    using DiskEditorError::DiskEditorError;
    // The system's words for `errorNumber` on the file at `path`.
    static DiskEditorFileFailure fromErrno(int errorNumber, const QString& path);
};

class DiskEditorCancellation : public DiskEditorError {
  public:
    DiskEditorCancellation();
};

// The sentence a user reads for an editor failure (a failure carried as an exception pointer reaches
// it through `userMessage(std::exception_ptr)`, by its text).
inline QString userMessage(const DiskEditorError& error) {
    return error.message();
}
