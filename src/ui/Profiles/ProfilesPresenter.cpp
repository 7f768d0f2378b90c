/*
 * Turns profile state into the enabled flags, wording, table rows and error placement that the
 * profile views display. The functions keep no state between calls and work from their arguments,
 * so they can be called in any order, and a view has to ask again when its inputs change. The rule
 * that one profile must remain is expressed twice, as a flag in enablement and as wording in
 * deleteTooltip, and the two have to agree.
 */
#include "ui/Profiles/ProfilesPresenter.h"

#include <algorithm>

#include "profiles/ProfileCoding.h"
#include "profiles/ProfileValidation.h"

namespace profilesPresenter {

Enablement enablement(bool hasState, bool busy, qsizetype profileCount, const std::optional<QUuid>& selected,
                      const QUuid& activeProfileID) {
    // Missing state or a running operation turns off every action at once, the list included,
    // whatever is selected.
    bool available = hasState && !busy;
    Enablement result;
    result.newProfile = available;
    result.list = available;
    result.rename = available && selected.has_value();
    // With a count of 1 this stays false even for a selected profile; the threshold of 2 matches
    // the one in deleteTooltip.
    result.deleteProfile = available && selected.has_value() && profileCount >= 2;
    // The has_value test must come before the dereference, which is undefined on an empty
    // optional.
    result.use = available && selected.has_value() && *selected != activeProfileID;
    return result;
}

QString deleteTooltip(qsizetype profileCount) {
    return profileCount >= 2 ? QStringLiteral("Remove this profile and keep its media files.")
                             : QStringLiteral("Keep at least one personal profile.");
}

QString detailsSubtitle(bool isActive) {
    return isActive ? QStringLiteral("This profile is active. Connection and disk-location changes are saved "
                                     "here automatically.")
                    : QStringLiteral("Use Profile applies these connection settings and disk locations.");
}

QString emptySubtitle(bool hasState) {
    return hasState ? QStringLiteral(
                          "Select a personal profile to review its connection settings and disk locations.")
                    : QStringLiteral("Personal profiles are unavailable until they load successfully.");
}

QString deletionTitle(const std::optional<QString>& name) {
    // Only an absent name falls back to “Profile”; a name that is present but empty is shown as
    // empty quotes.
    return QStringLiteral("Delete “") + name.value_or(QStringLiteral("Profile")) + QStringLiteral("”?");
}

QString activeProfileText(const QString& activeProfileName) {
    return QStringLiteral("Active profile: ") + activeProfileName;
}

QString rowIdentifier(const QUuid& id) {
    // Built from the id rather than the name, so a rename leaves the row's identifier unchanged.
    return QStringLiteral("tessarine-profile-") + profileCoding::uuidText(id);
}

QString rowAccessibleName(const QString& name, bool isActive) {
    return isActive ? name + QStringLiteral(", active profile") : name;
}

QList<SummaryRow> connectionRows(const TessarineProfileSettings& settings) {
    auto orNotSelected = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("Not selected") : text;
    };
    auto startup = [](bool automatic) {
        return automatic ? QStringLiteral("Connect automatically") : QStringLiteral("Connect manually");
    };
    bool network = settings.connectionType == TessarineProfileSettings::ConnectionType::network;
    // Serial and network settings are both listed whichever type is in use; the type decides only
    // the first row.
    return {
        {QStringLiteral("Connection"), network ? QStringLiteral("Network") : QStringLiteral("Serial")},
        {QStringLiteral("Serial port"), orNotSelected(settings.serial.portName)},
        {QStringLiteral("Baud rate"), QString::number(settings.serial.baudRate)},
        {QStringLiteral("Serial startup"), startup(settings.serial.autoConnect)},
        {QStringLiteral("Network address"), orNotSelected(settings.network.ipAddress)},
        {QStringLiteral("Network port"), QString::number(settings.network.ipPort)},
        {QStringLiteral("Network startup"), startup(settings.network.autoConnect)},
    };
}

QList<DiskRow> diskRows(const QList<TessarineProfileSettings::DiskReference>& disks) {
    QList<TessarineProfileSettings::DiskReference> sorted = disks;
    // Sorts a copy, leaving the caller's list alone; the stable sort keeps disks with equal drive
    // numbers in their given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.driveNumber < b.driveNumber; });
    QList<DiskRow> rows;
    for (const auto& disk : sorted) {
        QString path = disk.imagePath;
        QString trimmed = path;
        // Trailing slashes would leave an empty last component: "/disks/a.dsk/" becomes
        // "/disks/a.dsk", then "a.dsk". Stopping at one character preserves a bare "/". Without
        // any slash, lastIndexOf gives -1 and mid(0) takes the whole text.
        while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) {
            trimmed.chop(1);
        }
        QString fileName = path.isEmpty() ? QStringLiteral("No file location")
                                          : trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
        // Reached when the path is only slashes: "/" has nothing after its last slash, so the
        // slash itself is shown.
        if (fileName.isEmpty()) {
            fileName = trimmed;
        }
        // The row carries the path as stored, with its trailing slashes; only the file name comes
        // from the trimmed copy.
        rows.append({QStringLiteral("TS%1").arg(disk.driveNumber), fileName, path});
    }
    return rows;
}

NameSheetTexts nameSheetTexts(bool renaming) {
    if (renaming) {
        return {QStringLiteral("Rename Profile"), QStringLiteral("pencil"),
                QStringLiteral("Choose a new name for this personal profile."),
                QStringLiteral("Rename Profile")};
    }
    return {QStringLiteral("New Personal Profile"), QStringLiteral("doc.badge.rozo"),
            QStringLiteral("Give this setup a name that you will recognize."),
            QStringLiteral("Create Profile")};
}

QString copyCaption(bool copyCurrent) {
    return copyCurrent
               ? QStringLiteral("The same disk files are referenced. Their contents are not copied.")
               : QStringLiteral("Start with an unconfigured serial connection and no assigned disks.");
}

bool canSubmitName(const QString& name, bool submitting, bool busy) {
    return !submitting && !busy && profileValidation::hasValidNameForm(name);
}

ErrorPlace errorPlace(bool profilesSheetOpen, bool nameSheetOpen) {
    // Tested first, so the name sheet gets the error even while the profiles sheet is open too.
    if (nameSheetOpen) {
        return ErrorPlace::nameSheet;
    }
    return profilesSheetOpen ? ErrorPlace::profilesSheet : ErrorPlace::mainWindow;
}

} // namespace profilesPresenter
