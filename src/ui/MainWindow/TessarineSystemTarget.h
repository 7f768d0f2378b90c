#pragma once

#include <QString>
#include <optional>

// The device whose controls are open in the pictured System presentation: one of the four drives,
// the printer, the MIDI keyboard or the software library. The root view owns the one open target;
// the System view shows that device's controls while it is set.
struct TessarineSystemTarget {
    enum class Kind { drive, printer, midi, library };

    Kind kind = Kind::library;
    int drive = 0; // only for Kind::drive

    static TessarineSystemTarget forDrive(int number) { return {Kind::drive, number}; }
    static TessarineSystemTarget printer() { return {Kind::printer, 0}; }
    static TessarineSystemTarget midi() { return {Kind::midi, 0}; }
    static TessarineSystemTarget library() { return {Kind::library, 0}; }

    // "Tessarine TS0", "Printer", "MIDI Keyboard", "Software Library".
    QString title() const;
    // The symbol name shown beside the title.
    QString symbol() const;
    // "drive(2)", "printer", "midi", "library".
    QString id() const;

    friend bool operator==(const TessarineSystemTarget& a, const TessarineSystemTarget& b) {
        return a.kind == b.kind && (a.kind != Kind::drive || a.drive == b.drive);
    }
};

using OptionalSystemTarget = std::optional<TessarineSystemTarget>;
