#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "ui/Kit/TessarineMenuPicker.h"

// What the settings window's pickers offer, as plain functions of the stored values.
namespace settingsPresenter {

// "System", "Light", "Dark" with the stored values "system", "light", "dark".
QList<MenuPickerOption> appearanceRows();
// One row per text-scale step, labelled with the step as a whole percentage ("100%" .. "180%").
QList<MenuPickerOption> textSizeRows();
// The text-size picker's selection for a stored scale: its nearest step.
double textSizeSelection(double storedScale);
// Output names as the picker lists them: duplicates dropped, sorted by plain string comparison.
QStringList distinctSortedNames(const QStringList& names);
// "Automatic" (""), one row per name, and "<saved> (unavailable)" when a saved name is not among them.
QList<MenuPickerOption> midiOutputRows(const QStringList& outputNames, const QString& savedName);
// The printers to offer: the stored name first when it is set and no longer listed, then the list.
QStringList printerChoices(const QString& storedName, const QStringList& availablePrinters);

} // namespace settingsPresenter
