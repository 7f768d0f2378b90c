#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "ui/Settings/SettingsPane.h"

class TessarineMenuPicker;
class TessarineMIDIBackend;
class UserDefaults;

// The names of this computer's MIDI outputs, as a fresh default MIDI backend lists them. Called off the
// main thread: building a backend may load the synthesizer's sound bank.
using MIDIOutputNamesSource = std::function<QStringList()>;
// The outputs of a backend made by makeBackend (a new host's maker), used for nothing else and
// released at once; open sessions keep theirs. makeBackend must be callable from any thread.
MIDIOutputNamesSource midiOutputNamesOf(std::function<std::shared_ptr<TessarineMIDIBackend>()> makeBackend);

// The MIDI tab: the default output for new connections.
class MIDISettingsPane : public SettingsPane {
    Q_OBJECT
  public:
    // An empty outputNames lists no outputs (only the automatic choice).
    MIDISettingsPane(std::shared_ptr<UserDefaults> defaults, MIDIOutputNamesSource outputNames,
                     QWidget* parent = nullptr);

    TessarineMenuPicker* outputPicker() const { return picker_; }
    const QStringList& outputNames() const { return names_; }
    // Reads the output list again (the pane does so each time it shows).
    void refreshOutputs();

  signals:
    // The output list was read and shown.
    void outputsLoaded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showRows();

    std::shared_ptr<UserDefaults> defaults_;
    MIDIOutputNamesSource source_;
    QStringList names_;
    TessarineMenuPicker* picker_;
};
