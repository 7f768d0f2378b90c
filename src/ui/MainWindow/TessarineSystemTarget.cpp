/*
 * Derives the title, symbol and identifier of a system target from its kind, adding the drive
 * number where the kind is drive. Drive 2, for example, is titled "Tessarine TS2" and has the
 * identifier "drive(2)", while its symbol is the same as for the other drives.
 */
#include "ui/MainWindow/TessarineSystemTarget.h"

QString TessarineSystemTarget::title() const {
    switch (kind) {
    case Kind::drive:
        return QStringLiteral("Tessarine TS%1").arg(drive);
    case Kind::printer:
        return QStringLiteral("Printer");
    case Kind::midi:
        return QStringLiteral("MIDI Keyboard");
    case Kind::library:
        return QStringLiteral("Software Library");
    }
    return {};
}

QString TessarineSystemTarget::symbol() const {
    switch (kind) {
    case Kind::drive:
        return QStringLiteral("externaldrive");
    case Kind::printer:
        return QStringLiteral("printer");
    case Kind::midi:
        return QStringLiteral("pianokeys");
    case Kind::library:
        return QStringLiteral("books.vertical");
    }
    return {};
}

// The number is part of the identifier so that two drives stay distinct, in line with the equality
// operator, which compares numbers for drives only.
QString TessarineSystemTarget::id() const {
    switch (kind) {
    case Kind::drive:
        return QStringLiteral("drive(%1)").arg(drive);
    case Kind::printer:
        return QStringLiteral("printer");
    case Kind::midi:
        return QStringLiteral("midi");
    case Kind::library:
        return QStringLiteral("library");
    }
    return {};
}
