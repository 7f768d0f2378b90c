#pragma once

#include <QString>
#include <exception>
#include <string>

#include "platform/UserMessage.h"

// The one error of the profile model and store: a case, its payload (a message or a version) and
// the sentence a user reads, built from them by its `userMessage` overload below.
class TessarineProfileStoreError : public std::exception {
  public:
    enum class Case {
        invalidSettings,
        unsupportedVersion,
        corruptFile,
        readFailed,
        writeFailed,
        notLoaded,
        invalidName,
        duplicateName,
        profileNotFound,
        cannotDeleteLastProfile,
        externalChange,
    };

    static TessarineProfileStoreError invalidSettings(const QString& message);
    static TessarineProfileStoreError unsupportedVersion(qint64 version);
    static TessarineProfileStoreError corruptFile(const QString& message);
    static TessarineProfileStoreError readFailed(const QString& message);
    static TessarineProfileStoreError writeFailed(const QString& message);
    // One of the cases without a payload.
    explicit TessarineProfileStoreError(Case errorCase);

    Case errorCase() const { return case_; }
    const QString& message() const { return message_; }
    qint64 version() const { return version_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

    friend bool operator==(const TessarineProfileStoreError& a, const TessarineProfileStoreError& b) {
        return a.case_ == b.case_ && a.message_ == b.message_ && a.version_ == b.version_;
    }

  private:
    TessarineProfileStoreError(Case errorCase, QString message, qint64 version);

    Case case_;
    QString message_;
    qint64 version_ = 0;
    std::string utf8_;
};

// The sentence a user reads for a profile error: fixed per case, with its payload.
QString userMessage(const TessarineProfileStoreError& error);
