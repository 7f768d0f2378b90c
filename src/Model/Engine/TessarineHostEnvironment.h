#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Model/Printer/TessarinePrinterOutputSettings.h"

namespace common {
class Clock;
class Console;
class Scheduler;
class UserDefaultsStore;
} // namespace common
class DriveJournalStore;
class MIDIPlaybackClock;
class TessarineMIDIBackend;
class TessarineImageLoader;
class TessarinePrintJobSaver;
class TessarinePrintSubmitter;
class VirtualSerialTCPNetwork;

// Everything a host needs from the application, handed over at construction: the three ports and
// the services. The application and the host harness build it once for all their hosts; tests build
// their own. A service left empty is unavailable, never a process-wide default.
struct TessarineHostEnvironment {
    common::Scheduler& scheduler;
    common::Clock& clock;
    common::Console& console;
    // Builds the MIDI output a new host starts with. Empty: the unavailable backend.
    std::function<std::shared_ptr<TessarineMIDIBackend>()> makeMIDIBackend{};
    // Reads the printer output settings at the moment of each call. Empty: the settings stored in
    // userDefaults, with the default folder below documentsFolder.
    TessarinePrinterOutputSettingsProvider printerOutputSettingsProvider{};
    // Sends finished jobs to a system printer. Null: every submission fails with
    // TessarinePrintSubmitter::unavailableMessage.
    std::shared_ptr<TessarinePrintSubmitter> printSubmitter{};
    // Makes the connections and listeners of channel bridges. Null: every connect and listen fails
    // with VirtualSerialTCPNetwork::unavailableMessage.
    std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork{};
    // The user's saved preferences. Null: an empty store in memory.
    std::shared_ptr<common::UserDefaultsStore> userDefaults{};
    // The user's documents folder; the default printer output folder is below it. Empty: the home
    // folder plus "Documents".
    std::string documentsFolder{};
    // The time line that MIDI file playbacks follow (tests move one by hand). Null: the system's
    // steady clock.
    std::shared_ptr<MIDIPlaybackClock> midiPlaybackClock{};
    // Saves finished jobs into the output folder. Null: TessarinePrintJobSaver::immediate(), which
    // saves on the engine's thread.
    std::shared_ptr<TessarinePrintJobSaver> printJobSaver{};
    // Reads the image files of the guest's disk commands. Null: TessarineImageLoader::immediate(),
    // which reads on the engine's thread.
    std::shared_ptr<TessarineImageLoader> imageLoader{};
    // Keeps the journals of the drives' guest writes, so that a crash loses none of them. Null:
    // writes are not journaled.
    std::shared_ptr<DriveJournalStore> driveJournals{};
    // The connection the host serves ("serial" or "network"), as its drives' journals record it.
    std::string transportName{};
};
