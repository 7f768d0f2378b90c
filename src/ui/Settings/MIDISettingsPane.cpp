/*
 * Lets the user pick the default MIDI output and stores the choice by name in UserDefaults. Each
 * time the pane is shown, refreshOutputs() runs the name source on a worker pool; the result goes
 * into names_, and showRows() rebuilds the picker from it and the saved name. A change of the
 * saved name leads to showRows() as well, without a new read of the outputs.
 */
#include "ui/Settings/MIDISettingsPane.h"

#include "Drivers/UserDefaults.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "platform/OffThread.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Settings/GeneralSettingsPane.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Settings/SettingsPresenter.h"

// Returns a function that does nothing until it is called, and makes a new backend on each call.
// An empty maker, or one that returns null, gives an empty list. The backend pointer is local, so
// this reference is dropped as soon as the names are copied out.
MIDIOutputNamesSource midiOutputNamesOf(std::function<std::shared_ptr<TessarineMIDIBackend>()> makeBackend) {
    return [makeBackend = std::move(makeBackend)] {
        QStringList names;
        const std::shared_ptr<TessarineMIDIBackend> backend = makeBackend ? makeBackend() : nullptr;
        if (backend) {
            for (const TessarineMIDIDevice& device : backend->outputDevices()) {
                names << QString::fromStdString(device.name);
            }
        }
        return names;
    };
}

// The members take over the arguments, so the body has to use defaults_, not the moved-from
// defaults. An empty source is replaced by one that returns no names, so refreshOutputs() can run
// source_ without a test.
MIDISettingsPane::MIDISettingsPane(std::shared_ptr<UserDefaults> defaults, MIDIOutputNamesSource outputNames,
                                   QWidget* parent)
    : SettingsPane(QStringLiteral("MIDI"), QStringLiteral("pianokeys"),
                   QStringLiteral("Choose the default MIDI output for new connections."), parent),
      defaults_(std::move(defaults)),
      source_(outputNames ? std::move(outputNames) : [] { return QStringList(); }),
      picker_(new TessarineMenuPicker(QStringLiteral("Default output"), {})) {
    picker_->setObjectName(settingsId::midiOutput);
    auto* card = new DashboardSection(QString(), QStringLiteral("Output"));
    card->addContent(
        makeSettingsPickerRow(QStringLiteral("Default output"), QStringLiteral("speaker.wave.2"), picker_));
    card->addContent(
        makeSettingsNote(QStringLiteral("Applies to new connections. If the saved output is unavailable, "
                                        "the backend uses its automatic output. Active playback is "
                                        "unchanged.")));
    addContent(card);

    connect(picker_, &TessarineMenuPicker::activated, this,
            [this](const QVariant& value) { defaults_->setMIDIPreferredOutputName(value.toString()); });
    // Reacts to the saved name however it was changed, and ignores changes to other settings.
    connect(defaults_.get(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(UserDefaults::midiPreferredOutputNameKey)) {
            showRows();
        }
    });
    // Shows the saved choice at once, while names_ is still empty; the outputs follow after the
    // first show.
    showRows();
}

void MIDISettingsPane::showEvent(QShowEvent* event) {
    SettingsPane::showEvent(event);
    refreshOutputs();
}

void MIDISettingsPane::refreshOutputs() {
    // Outputs that cannot be listed show as none.
    platform::deliver(this, platform::offThread(platform::WorkPool::files(), source_),
                      [this](common::Outcome<QStringList> names) {
                          // A failed read is treated as an empty list and replaces the earlier
                          // names, so outputs from a previous read do not linger.
                          names_ = settingsPresenter::distinctSortedNames(names.ok() ? names.value()
                                                                                     : QStringList());
                          // The rows are updated before the signal, so a listener finds
                          // outputNames() and the picker already current.
                          showRows();
                          emit outputsLoaded();
                      });
}

void MIDISettingsPane::showRows() {
    const QString saved = defaults_->midiPreferredOutputName();
    // The saved name is passed along with the found ones when the rows are built. The options are
    // set first, so that the selection is applied to the new rows and not the old ones.
    picker_->setOptions(settingsPresenter::midiOutputRows(names_, saved));
    picker_->setSelection(saved);
}
