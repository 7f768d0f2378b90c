#pragma once

#include <QString>

// The object names of the Settings window and its panes, shared by the views and their tests. The
// window itself is windowId::settings.
namespace settingsId {

inline const QString tabs = QStringLiteral("settings-tabs");

// General.
inline const QString appearance = QStringLiteral("settings-appearance");
inline const QString textSize = QStringLiteral("settings-text-size");

// MIDI.
inline const QString midiOutput = QStringLiteral("settings-midi-output");

} // namespace settingsId
