/*
 * Enforces the rules for profile states by throwing at the first one broken. validatedName() vets
 * one candidate name against the profiles already in a state and returns it trimmed, while
 * validate() checks a finished state and changes nothing. Both compare names through the same key,
 * so they agree on what counts as a duplicate. No state is kept between calls.
 */
#include "profiles/ProfileValidation.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include "profiles/TessarineProfileStoreError.h"

namespace profileValidation {
namespace {

using Error = TessarineProfileStoreError;

const QString listMessage = QStringLiteral("The profile list or selected profile is invalid.");
const QString baudMessage = QStringLiteral("Choose a supported serial baud rate.");
const QString portMessage = QStringLiteral("The network port must be between 1 and 65535.");
const QString diskMessage = QStringLiteral("The disk references contain invalid or duplicate drive numbers.");

constexpr qint64 supportedBaudRates[] = {57600, 115200, 230400};

// Works on whole code points, so a character stored as a surrogate pair is classified once. Format
// characters count too: a name with a zero-width joiner (U+200D) is refused although nothing of it
// is visible.
bool holdsControlCharacter(const QString& text) {
    for (char32_t point : text.toUcs4()) {
        auto category = QChar::category(point);
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

// Decomposes, drops the combining marks and folds the case.
QString comparisonKey(const QString& text) {
    // Decomposing first splits an accented letter into base and mark, so the loop can drop the
    // mark: "Café" and "CAFE" both end as "cafe".
    QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed) {
        auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            continue;
        }
        key.append(c);
    }
    return key.toCaseFolded();
}

// Throws the same message for too many disks, a repeated drive number, a number outside 0 to 255
// or an oversized bookmark. Exactly maximumDisks entries and exactly maximumBookmarkBytes bytes
// still pass.
void checkDisks(const QList<TessarineProfileSettings::DiskReference>& disks) {
    if (disks.size() > maximumDisks) {
        throw Error::invalidSettings(diskMessage);
    }
    QSet<qint64> numbers;
    for (const auto& disk : disks) {
        if (numbers.contains(disk.driveNumber)) {
            throw Error::invalidSettings(diskMessage);
        }
        numbers.insert(disk.driveNumber);
    }
    for (const auto& disk : disks) {
        if (disk.driveNumber < 0 || disk.driveNumber > 255 ||
            disk.bookmarkData.size() > maximumBookmarkBytes) {
            throw Error::invalidSettings(diskMessage);
        }
    }
}

} // namespace

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and returns -1 past the end, so each positive position closes one
    // cluster. "e" followed by U+0301 counts as 1, and empty text as 0.
    while (finder.toNextBoundary() > 0) {
        ++count;
    }
    return count;
}

bool sameName(const QString& a, const QString& b) {
    return comparisonKey(a) == comparisonKey(b);
}

bool hasValidNameForm(const QString& name) {
    QString trimmed = name.trimmed();
    // Length and characters are judged after trimming, so a trailing line break does not fail
    // here; validate() catches it by comparing the stored name with its trimmed form.
    return !trimmed.isEmpty() && graphemeCount(trimmed) <= maximumNameLength &&
           !holdsControlCharacter(trimmed);
}

QString validatedName(const QString& name, const std::optional<QUuid>& excluding,
                      const TessarineProfileState& state) {
    QString trimmed = name.trimmed();
    if (!hasValidNameForm(trimmed)) {
        throw Error(Error::Case::invalidName);
    }
    QString key = comparisonKey(trimmed);
    for (const TessarineProfile& profile : state.profiles) {
        // A profile being renamed is skipped, or keeping its name or changing only its case would
        // clash with itself.
        if (excluding && *excluding == profile.id) {
            continue;
        }
        if (comparisonKey(profile.name) == key) {
            throw Error(Error::Case::duplicateName);
        }
    }
    return trimmed;
}

void validate(const TessarineProfileState& state) {
    if (state.profiles.isEmpty() || state.profiles.size() > maximumProfiles) {
        throw Error::invalidSettings(listMessage);
    }
    QSet<QUuid> ids;
    for (const TessarineProfile& profile : state.profiles) {
        if (ids.contains(profile.id)) {
            throw Error::invalidSettings(listMessage);
        }
        ids.insert(profile.id);
    }
    // The ids are all collected before this test, so the active and default profiles may stand
    // anywhere in the list.
    if (!ids.contains(state.activeProfileID) || !ids.contains(state.defaultProfileID)) {
        throw Error::invalidSettings(listMessage);
    }
    // The names' comparison keys, counted once, so that a full check costs one key per profile.
    QHash<QString, int> keyCounts;
    for (const TessarineProfile& profile : state.profiles) {
        ++keyCounts[comparisonKey(profile.name)];
    }
    for (const TessarineProfile& profile : state.profiles) {
        QString trimmed = profile.name.trimmed();
        if (!hasValidNameForm(trimmed)) {
            throw Error(Error::Case::invalidName);
        }
        QString key = comparisonKey(trimmed);
        // The count includes this profile, so it is taken off first: "Lab" and "lab" give a count
        // of 2, leaving 1 other, and the check throws. A stored "Lab " was counted under a key
        // with the space, so nothing is subtracted when its trimmed key is looked up.
        int others = keyCounts.value(key) - (comparisonKey(profile.name) == key ? 1 : 0);
        if (others > 0) {
            throw Error(Error::Case::duplicateName);
        }
        // Tested after the duplicates, so a name that is both padded and taken is reported as
        // taken.
        if (trimmed != profile.name) {
            throw Error(Error::Case::invalidName);
        }
        const auto& settings = profile.settings;
        if (std::find(std::begin(supportedBaudRates), std::end(supportedBaudRates),
                      settings.serial.baudRate) == std::end(supportedBaudRates)) {
            throw Error::invalidSettings(baudMessage);
        }
        if (settings.network.ipPort < 1 || settings.network.ipPort > 65535) {
            throw Error::invalidSettings(portMessage);
        }
        // Each connection has its own set of drive numbers, so drive 0 may appear under both
        // serial and network.
        checkDisks(settings.serial.disks);
        checkDisks(settings.network.disks);
    }
}

} // namespace profileValidation
