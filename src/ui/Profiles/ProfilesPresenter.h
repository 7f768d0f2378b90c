#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

#include "profiles/TessarineProfileSettings.h"

// What the profiles sheet and the profile name sheet show and allow, as plain functions of the
// model's values, so that wording and enablement are tested without a display.
namespace profilesPresenter {

struct Enablement {
    bool newProfile = false;
    bool list = false;
    bool rename = false;
    bool deleteProfile = false;
    bool use = false;
};

// hasState: the profiles are loaded; profileCount: 0 without state.
Enablement enablement(bool hasState, bool busy, qsizetype profileCount, const std::optional<QUuid>& selected,
                      const QUuid& activeProfileID);
QString deleteTooltip(qsizetype profileCount);
// The details' subtitle under a profile's name.
QString detailsSubtitle(bool isActive);
// The subtitle of "Select a Profile" when nothing is selected.
QString emptySubtitle(bool hasState);
// "Delete “<name>”?" ("Profile" without a name).
QString deletionTitle(const std::optional<QString>& name);
QString activeProfileText(const QString& activeProfileName);
// "tessarine-profile-<UUID>".
QString rowIdentifier(const QUuid& id);
// What assistive software reads for a list row: the profile's name, and that it is the active one.
QString rowAccessibleName(const QString& name, bool isActive);

struct SummaryRow {
    QString title;
    QString value;
};
// The seven connection rows; both transports are always listed.
QList<SummaryRow> connectionRows(const TessarineProfileSettings& settings);

struct DiskRow {
    QString drive;    // "TS<n>"
    QString fileName; // the image's file name, or "No file location"
    QString path;     // the full path; empty: no path line
};
// One row per disk, by ascending drive number (stable).
QList<DiskRow> diskRows(const QList<TessarineProfileSettings::DiskReference>& disks);

// The profile name sheet.
struct NameSheetTexts {
    QString title;
    QString symbol;
    QString subtitle;
    QString confirm;
};
NameSheetTexts nameSheetTexts(bool renaming);
QString copyCaption(bool copyCurrent);
bool canSubmitName(const QString& name, bool submitting, bool busy);

// The workspace keeps one error; it is shown once, where the user acted: in the profile name sheet
// while it is open, else in the profiles sheet while that is open, else in the main window's banner.
enum class ErrorPlace { mainWindow, profilesSheet, nameSheet };
ErrorPlace errorPlace(bool profilesSheetOpen, bool nameSheetOpen);

} // namespace profilesPresenter
