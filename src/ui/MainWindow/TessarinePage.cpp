/*
 * Maps each page to its fixed title, symbol and badge name, and a title back to its page. The
 * reverse lookup goes through title itself, so the wording is kept in one place and the two
 * directions cannot drift apart.
 */
#include "ui/MainWindow/TessarinePage.h"

namespace TessarinePages {

QString title(TessarinePage page) {
    // There is no default case, so a compiler that checks enum switches can point out a page added
    // without a title. The empty return below is reached only by a value outside the enum.
    switch (page) {
    case TessarinePage::disks:
        return QStringLiteral("Virtual Disks");
    case TessarinePage::terminal:
        return QStringLiteral("Virtual Windows");
    case TessarinePage::printer:
        return QStringLiteral("Printer");
    case TessarinePage::midi:
        return QStringLiteral("MIDI");
    case TessarinePage::diagnostics:
        return QStringLiteral("Diagnostics");
    }
    return {};
}

QString symbol(TessarinePage page) {
    switch (page) {
    case TessarinePage::disks:
        return QStringLiteral("externaldrive");
    case TessarinePage::terminal:
        return QStringLiteral("terminal");
    case TessarinePage::printer:
        return QStringLiteral("printer");
    case TessarinePage::midi:
        return QStringLiteral("pianokeys");
    case TessarinePage::diagnostics:
        return QStringLiteral("waveform.path.ecg");
    }
    return {};
}

QString badge(TessarinePage page) {
    switch (page) {
    case TessarinePage::disks:
        return QStringLiteral("TessarineDisks");
    case TessarinePage::terminal:
        return QStringLiteral("TessarineTerminal");
    case TessarinePage::printer:
        return QStringLiteral("TessarinePrinter");
    case TessarinePage::midi:
        return QStringLiteral("TessarineMIDI");
    case TessarinePage::diagnostics:
        return QStringLiteral("TessarineDiagnostics");
    }
    return {};
}

std::optional<TessarinePage> fromTitle(const QString& text) {
    // The comparison is exact and case-sensitive: "Printer" finds the printer page, "printer"
    // finds none. A page absent from the list of all pages could not be found, and of two equal
    // titles the first would win.
    for (TessarinePage page : all) {
        if (title(page) == text) {
            return page;
        }
    }
    return std::nullopt;
}

} // namespace TessarinePages
