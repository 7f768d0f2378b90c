/*
 * Derives the setup card's texts from a release and its setup, with no state between calls.
 * Missing parts come back as an empty optional or an empty list, which lets the card leave out
 * their rows. The instructions depend on commandText, because the guest command is taken out of
 * the prose only when it can be shown separately.
 */
#include "ui/Library/Detail/SetupCardPresenter.h"

#include <QStringList>

namespace setupCard {

namespace {
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QString profileName(const std::string& profile) {
    if (profile == "rom-cartridge") {
        return QStringLiteral("ROM Cartridge");
    }
    if (profile == "disk-basic") {
        return QStringLiteral("Disk BASIC");
    }
    // Two catalog spellings share one display name.
    if (profile == "hard-drive-basic" || profile == "hard-basic") {
        return QStringLiteral("Hard Drive BASIC");
    }
    if (profile == "coco-sdc") {
        return QStringLiteral("CoCo SDC");
    }
    if (profile == "nitros9") {
        return QStringLiteral("NitrOS-9");
    }
    // The first letter is raised and the rest lowered, so "multi-pak" reads "Multi Pak" and "OS-9"
    // would read "Os 9". Names with their own capitals therefore need a case above.
    QStringList words = qt(profile).replace(QLatin1Char('-'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString& word : words) {
        // Two hyphens in a row leave an empty word, which stays in the list, so the joined name
        // keeps both blanks.
        if (!word.isEmpty()) {
            word = word.left(1).toUpper() + word.mid(1).toLower();
        }
    }
    return words.join(QLatin1Char(' '));
}

QString memoryText(std::int64_t ramKiB) {
    if (ramKiB < 1024) {
        return QString::number(ramKiB) + QStringLiteral(" KB RAM");
    }
    // Integer division drops the remainder: 2047 gives 1 and 2048 gives 2.
    return QString::number(ramKiB / 1024) + QStringLiteral(" MB RAM");
}

std::optional<QString> machineLine(const library::SoftwareLibrarySetup& setup) {
    QStringList parts;
    if (const auto processor = setup.processor()) {
        parts << qt(*processor) + QStringLiteral(" CPU");
    }
    if (const auto ram = setup.ramKiB()) {
        parts << memoryText(*ram);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    // The dot appears only between two parts: processor "6309" with 512 KiB gives "6309 CPU · 512
    // KB RAM", and either part alone stands without it.
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString loadingInstructions(const library::SoftwareLibraryRelease& release, bool companionBacked,
                            bool insertsDiskSet) {
    if (companionBacked) {
        const auto owned = release.ownedGame();
        // The drive list replaces the catalog's instructions entirely. With no owned game, or with
        // a single disk, control falls through to the catalog text below.
        if (owned && owned->disks.size() >= 2) {
            QString text = insertsDiskSet
                               ? QStringLiteral("Insert Disk Set mounts a separate writable copy of "
                                                "each disk in its assigned Tessarine slot.")
                               : QStringLiteral("Insert each disk into the corresponding Tessarine slot.");
            text += QStringLiteral(" Then enter DOS on your CoCo.\n\n");
            QStringList drives;
            for (std::size_t position = 0; position < owned->disks.size(); ++position) {
                // The position in the disks list is the drive number, so the order of that list
                // matters. The path is filled in last, so a "%1" or "%2" inside a file name is not
                // taken for a placeholder.
                drives << QStringLiteral("Drive %1  %2").arg(position).arg(qt(owned->disks[position].path));
            }
            return text + drives.join(QLatin1Char('\n'));
        }
    }
    const QString instructions = qt(release.setup.instructions);
    if (instructions.isEmpty()) {
        return noInstructions();
    }
    // The command paragraph is cut only when the command box below shows it, so nothing is lost.
    const qsizetype guestCommand = instructions.indexOf(QStringLiteral("Guest command:"));
    if (guestCommand >= 0 && commandText(release.setup)) {
        // Everything from the marker to the end goes, with the blank space before it: "Insert the
        // disk.\n\nGuest command: RUN" becomes "Insert the disk."
        return instructions.left(guestCommand).trimmed();
    }
    return instructions;
}

std::optional<QString> commandText(const library::SoftwareLibrarySetup& setup) {
    if (!setup.command || setup.command->empty()) {
        return std::nullopt;
    }
    // Carriage returns become line breaks for the label, and trimming removes the last one:
    // "DIR\rRUN\r" becomes "DIR\nRUN". A command of nothing but blank space ends up empty, which
    // is why emptiness is tested again afterwards.
    QString command = qt(*setup.command).replace(QLatin1Char('\r'), QLatin1Char('\n')).trimmed();
    if (command.isEmpty()) {
        return std::nullopt;
    }
    return command;
}

std::optional<QString> reasonsText(const library::SoftwareLibrarySetup& setup) {
    if (setup.reasons.empty()) {
        return std::nullopt;
    }
    QStringList reasons;
    for (const std::string& reason : setup.reasons) {
        reasons << qt(reason);
    }
    return reasons.join(QLatin1Char('\n'));
}

std::vector<ControlRow> controlRows(const library::SoftwareLibraryRelease& release) {
    // Personal is tested first, so a release that is both personal and from the archive is
    // credited to "your setup".
    const std::string source = release.isPersonal()  ? "your setup"
                               : release.isArchive() ? "the Archive"
                                                     : "the author";
    std::vector<ControlRow> rows;
    // The members come in ascending name order (the object keeps them sorted).
    for (const auto& [name, value] : release.setup.controls().object()) {
        // The member name serves three times: as the row's name, as the key for its description
        // and as the end of its identifier, "fire" giving "library-controls-fire".
        rows.push_back({qt(name), qt(release.setup.controlDescription(name, source)),
                        QStringLiteral("library-controls-") + qt(name)});
    }
    return rows;
}

QString header() {
    return QStringLiteral("Using this software");
}
QString controlsHeader() {
    return QStringLiteral("Controls");
}
QString noInstructions() {
    return QStringLiteral("Loading instructions are not yet available for this edition.");
}

} // namespace setupCard
