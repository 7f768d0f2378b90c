#pragma once

#include <QString>
#include <optional>

// The device whose controls are open in the System view.
struct TessarineSystemTarget {
    enum class Kind { drive, printer, midi, library };
    Kind kind = Kind::printer;
    int driveNumber = 0; // drives only

    static TessarineSystemTarget drive(int number) { return {Kind::drive, number}; }
    static TessarineSystemTarget printer() { return {Kind::printer, 0}; }
    static TessarineSystemTarget midi() { return {Kind::midi, 0}; }
    static TessarineSystemTarget library() { return {Kind::library, 0}; }

    // "Tessarine TS<n>", "Printer", "MIDI Keyboard", "Software Library".
    QString title() const;
    QString symbol() const;
    // "drive(2)", "printer", "midi", "library".
    QString id() const;
    // The popover's fixed height: 310 for a drive or the library, 550 for the printer, 390 for MIDI.
    int popoverHeight() const;

    bool operator==(const TessarineSystemTarget& other) const {
        return kind == other.kind && (kind != Kind::drive || driveNumber == other.driveNumber);
    }
};
