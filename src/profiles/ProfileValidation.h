#pragma once

#include <QString>
#include <QUuid>
#include <optional>

#include "profiles/TessarineProfileState.h"

// The rules every profile state passes before it is read from or written to the profiles file.
// Both checks throw TessarineProfileStoreError.
namespace profileValidation {

inline constexpr qsizetype maximumProfiles = 256;
inline constexpr qsizetype maximumNameLength = 100;
inline constexpr qsizetype maximumDisks = 256;
inline constexpr qsizetype maximumBookmarkBytes = 65536;

// The name trimmed of white space and line breaks; throws invalidName when it is empty, longer
// than 100 user-perceived characters or holds a control character, and duplicateName when another
// profile (any but the excluded one) has the same name ignoring case and diacritics.
QString validatedName(const QString& name, const std::optional<QUuid>& excluding,
                      const TessarineProfileState& state);
// Checks count, ids, selection, names, baud rate, network port and disk references, in that order,
// and throws the first failure.
void validate(const TessarineProfileState& state);

// The form part of the name rule (no duplicate check): trimmed, 1 to 100 characters, no control
// character.
bool hasValidNameForm(const QString& name);
// User-perceived characters (grapheme clusters).
qsizetype graphemeCount(const QString& text);
// Whether two names are the same ignoring case and diacritics.
bool sameName(const QString& a, const QString& b);

} // namespace profileValidation
