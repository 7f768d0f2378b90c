/*
 * Builds the profile errors and the sentence a user reads for each. Every way of making one ends
 * in the three-argument constructor, which calls userMessage once and keeps the result as UTF-8.
 * That stored copy lets what() hand out a pointer without allocating or throwing.
 */
#include "profiles/TessarineProfileStoreError.h"

// utf8_ must stay the last member declared: members are initialised in declaration order, and
// userMessage reads case_, message_ and version_ through *this while utf8_ is being built.
TessarineProfileStoreError::TessarineProfileStoreError(Case errorCase, QString message, qint64 version)
    : case_(errorCase), message_(std::move(message)), version_(version),
      utf8_(userMessage(*this).toStdString()) {}

TessarineProfileStoreError::TessarineProfileStoreError(Case errorCase)
    : TessarineProfileStoreError(errorCase, {}, 0) {}

TessarineProfileStoreError TessarineProfileStoreError::invalidSettings(const QString& message) {
    return {Case::invalidSettings, message, 0};
}

// The number is the payload and the message stays empty: version 7 reads "Profile format 7 is
// newer than this app supports."
TessarineProfileStoreError TessarineProfileStoreError::unsupportedVersion(qint64 version) {
    return {Case::unsupportedVersion, {}, version};
}

TessarineProfileStoreError TessarineProfileStoreError::corruptFile(const QString& message) {
    return {Case::corruptFile, message, 0};
}

TessarineProfileStoreError TessarineProfileStoreError::readFailed(const QString& message) {
    return {Case::readFailed, message, 0};
}

TessarineProfileStoreError TessarineProfileStoreError::writeFailed(const QString& message) {
    return {Case::writeFailed, message, 0};
}

QString userMessage(const TessarineProfileStoreError& error) {
    using Case = TessarineProfileStoreError::Case;
    // There is no default label, so a compiler that checks enum switches can point out a case
    // added without a sentence.
    switch (error.errorCase()) {
    case Case::invalidSettings:
        return QStringLiteral("The profile settings are invalid: ") + error.message();
    case Case::unsupportedVersion:
        return QStringLiteral(
                   "Profile format %1 is newer than this app supports. The saved file has been preserved.")
            .arg(error.version());
    case Case::corruptFile:
        return QStringLiteral("Personal profiles could not be decoded. The saved file has been preserved. ") +
               error.message();
    case Case::readFailed:
        return QStringLiteral("Personal profiles could not be read. ") + error.message();
    case Case::writeFailed:
        return QStringLiteral("Personal profiles could not be saved. ") + error.message();
    case Case::notLoaded:
        return QStringLiteral("Personal profiles have not loaded. Retry loading before saving changes.");
    case Case::invalidName:
        return QStringLiteral("Enter a profile name between 1 and 100 characters.");
    case Case::duplicateName:
        return QStringLiteral("A personal profile already has that name.");
    case Case::profileNotFound:
        return QStringLiteral("That personal profile no longer exists.");
    case Case::cannotDeleteLastProfile:
        return QStringLiteral("Keep at least one personal profile.");
    case Case::externalChange:
        return QStringLiteral(
            "The personal profiles file changed outside this window. Reload it before saving changes.");
    }
    // Reached only by a value outside the enumerators; the text is then empty.
    return {};
}
