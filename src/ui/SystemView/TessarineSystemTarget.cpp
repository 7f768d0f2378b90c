/*
 * Gives the wording, icon name, identifier and popover height for a device, chosen by its kind.
 * The drive number enters the title and the id alone, so all drives share one symbol and height.
 * The value after each switch serves only a kind outside the enum.
 */
#include "ui/SystemView/TessarineSystemTarget.h"

QString TessarineSystemTarget::title() const {
    switch (kind) {
    case Kind::drive:
        return QStringLiteral("Tessarine TS") + QString::number(driveNumber);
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

// For drives this differs from the scene's area id: drive 2 is "drive(2)" here but "drive-2"
// there.
QString TessarineSystemTarget::id() const {
    switch (kind) {
    case Kind::drive:
        return QStringLiteral("drive(") + QString::number(driveNumber) + QLatin1Char(')');
    case Kind::printer:
        return QStringLiteral("printer");
    case Kind::midi:
        return QStringLiteral("midi");
    case Kind::library:
        return QStringLiteral("library");
    }
    return {};
}

// systemScene::popoverHeight holds the same numbers and is the one showPopover uses, so a change
// belongs in both.
int TessarineSystemTarget::popoverHeight() const {
    switch (kind) {
    case Kind::printer:
        return 550;
    case Kind::midi:
        return 390;
    case Kind::drive:
    case Kind::library:
        return 310;
    }
    return 310;
}
