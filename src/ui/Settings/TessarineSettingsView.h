#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "ui/Settings/MIDISettingsPane.h"

class QTabWidget;
class UserDefaults;

// Panes of the settings window that other areas build: each is made when the window is made. A pane
// left empty shows a placeholder.
struct SettingsPanes {
    // The whole "Updates & Privacy" tab.
    std::function<QWidget*()> updatesAndPrivacy;
    // The content of the "Printer" tab, under its pane header.
    std::function<QWidget*()> printerPreferences;
};

// The settings window: General, Updates & Privacy, Printer and MIDI tabs, 660 x 460, following the stored
// text scale. Everything it changes is stored in the user defaults at once.
class TessarineSettingsView : public QWidget {
    Q_OBJECT
  public:
    TessarineSettingsView(std::shared_ptr<UserDefaults> defaults, SettingsPanes panes = {},
                          MIDIOutputNamesSource outputNames = {}, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return tabs_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshTabIcons();

    QTabWidget* tabs_;
};

// The settings window as the window registry makes it, with the application's user defaults and
// the MIDI outputs of a new host's backend.
TessarineSettingsView* makeSettingsWindow(std::shared_ptr<UserDefaults> defaults, SettingsPanes panes,
                                          MIDIOutputNamesSource outputNames);
