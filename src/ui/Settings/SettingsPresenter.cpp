/*
 * Turns stored values and name lists into the rows and selections that pickers show, keeping no
 * state between calls. For MIDI outputs and printers, a saved name that is no longer listed stays
 * on offer.
 */
#include "ui/Settings/SettingsPresenter.h"

#include <algorithm>
#include <cmath>

#include "ui/Kit/TessarineTextScale.h"

namespace settingsPresenter {

QList<MenuPickerOption> appearanceRows() {
    return {{QStringLiteral("system"), QStringLiteral("System")},
            {QStringLiteral("light"), QStringLiteral("Light")},
            {QStringLiteral("dark"), QStringLiteral("Dark")}};
}

QList<MenuPickerOption> textSizeRows() {
    QList<MenuPickerOption> rows;
    for (double step : TessarineTextScale::steps) {
        // The row's value is the exact step; only its label is rounded. A step of 1.15 times 100
        // falls just below 115 in floating point, and lround() still gives "115%".
        rows.append({step, QString::number(std::lround(step * 100)) + QLatin1Char('%')});
    }
    return rows;
}

double textSizeSelection(double storedScale) {
    return TessarineTextScale::clamped(storedScale);
}

QStringList distinctSortedNames(const QStringList& names) {
    QStringList result = names;
    // Plain comparison of the text's code units: neither case nor locale is considered.
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    // std::unique() drops only neighbouring equals, so the sort must come first: "b", "A", "b"
    // becomes "A", "b", "b" and then "A", "b".
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

QList<MenuPickerOption> midiOutputRows(const QStringList& outputNames, const QString& savedName) {
    QList<MenuPickerOption> rows{{QString(), QStringLiteral("Automatic")}};
    for (const QString& name : outputNames) {
        rows.append({name, name});
    }
    if (!savedName.isEmpty() && !outputNames.contains(savedName)) {
        // The suffix is in the label only; the value stays the plain saved name, so selecting this
        // row keeps the setting as it was.
        rows.append({savedName, savedName + QStringLiteral(" (unavailable)")});
    }
    return rows;
}

QStringList printerChoices(const QString& storedName, const QStringList& availablePrinters) {
    if (!storedName.isEmpty() && !availablePrinters.contains(storedName))
        return QStringList{storedName} + availablePrinters;
    return availablePrinters;
}

} // namespace settingsPresenter
