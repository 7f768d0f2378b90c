#pragma once

#include <QString>
#include <QStringList>
#include <array>

// What the update service reads of the running system, and how each value is derived on Linux.
//
// The update protocol was laid down for another desktop system and names its things (a minimum
// system version, a processor family, a disk-image download); the wire keeps those names because
// the update server relies on them. Here they mean:
//   - system version: the Linux kernel version (major.minor.patch of the running kernel);
//   - architecture "apple_silicon": a 64-bit ARM processor; "intel": any other;
//   - language: the first of the user's interface languages; region: the system locale's territory.
struct AppUpdatePlatformFacts {
    QString systemVersionText;      // e.g. "6.1.0-18-amd64"
    QString cpuArchitecture;        // as QSysInfo names it: "x86_64", "arm64", ...
    QStringList preferredLanguages; // BCP 47 names, most preferred first
    QString localeName;             // the current locale, e.g. "en_GB"

    // The facts of the machine this program runs on.
    static AppUpdatePlatformFacts running();

    // The system version as (major, minor, patch); parts that cannot be read count as 0.
    std::array<int, 3> systemVersion() const;
    // "major.minor" of the system version.
    QString osVersion() const;
    // "apple_silicon" on 64-bit ARM, "intel" otherwise.
    QString architecture() const;
    // Lower-case language code of the first preferred language ("en" when there is none), or "und".
    QString language() const;
    // Upper-case region code of the current locale, or "ZZ" when it has none.
    QString region() const;
};
