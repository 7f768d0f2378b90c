#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "Drivers/DriveJournalFolder.h"
#include "Drivers/QtScheduler.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/UserDefaults.h"
#include "Model/Engine/TessarineHostEnvironment.h"
#include "Model/MIDI/TessarineMIDIBackendFactory.h"
#include "common/Clock.h"
#include "common/Console.h"

// The one set of engine services of a program (the application, the host harness, a benchmark):
// the Qt scheduler of the main thread, the system clock, standard output, and the services below.
// Every host made from it gets the same services (hostEnvironment()); every serial driver and
// port list of the program watches the machine's ports through serialPorts. Create it on the main
// thread and keep it for as long as any host or driver made from it lives.
class EngineEnvironment {
  public:
    struct Services {
        // The user's saved preferences, shared with the views. Null: a store in memory.
        std::shared_ptr<UserDefaults> userDefaults;
        // The user's documents folder; the default printer output folder is below it. Empty: the
        // home folder plus "Documents".
        std::string documentsFolder;
        // Null: printing to a system printer fails.
        std::shared_ptr<TessarinePrintSubmitter> printSubmitter;
        // Null: print jobs are saved to the output folder on the main thread, before the guest's
        // flush is answered.
        std::shared_ptr<TessarinePrintJobSaver> printJobSaver;
        // Null: the guest's disk commands read image files on the main thread.
        std::shared_ptr<TessarineImageLoader> imageLoader;
        // Null: channel bridges cannot connect or listen.
        std::shared_ptr<VirtualSerialTCPNetwork> tcpNetwork;
        // The journals of the drives' guest writes (its folder is set once the data folder is
        // known). Null: writes are not journaled.
        std::shared_ptr<DriveJournalFolder> driveJournals;
        // The backends each new host's MIDI output is built from (none: the unavailable backend).
        // Without a name source of its own, the preferred output is the one stored in userDefaults.
        TessarineMIDIBackendFactory::Sources midi;
    };

    // This desktop's services: the preferences file at UserDefaults::standardPath(), the documents
    // folder the desktop reports, the system print command, print jobs saved on a queue of their own, image
    // files read on a worker, drive journals (no folder yet), the Qt network, and the built-in synthesizer
    // with the ALSA sequencer's destinations. Call once, on the main thread, after the application object
    // exists.
    static Services desktop();

    // The three ports with no services: preferences in memory, no printer, network or MIDI.
    EngineEnvironment();
    explicit EngineEnvironment(Services services);
    // Waits for the print jobs handed over (saves and print commands), for at most
    // deviceOutputDeadline; what is still under way then is stopped, and a stopped save leaves no
    // file (a stopped save or command takes up to a second more). The program's end comes through
    // here, after a signal's profile save (at most 5 s), so the whole ending stays within its 10 s:
    // it neither cuts a printout in half nor waits for ever on a print server.
    ~EngineEnvironment();
    static constexpr std::chrono::seconds deviceOutputDeadline{2};
    EngineEnvironment(const EngineEnvironment&) = delete;
    EngineEnvironment& operator=(const EngineEnvironment&) = delete;

    TessarineHostEnvironment hostEnvironment();

    // A MIDI backend as a new host gets it (callable from any thread).
    std::shared_ptr<TessarineMIDIBackend> makeMIDIBackend() const;
    const std::shared_ptr<UserDefaults>& userDefaults() const { return services_.userDefaults; }
    const std::string& documentsFolder() const { return services_.documentsFolder; }
    const std::shared_ptr<DriveJournalFolder>& driveJournals() const { return services_.driveJournals; }

    QtScheduler scheduler;
    common::SystemClock clock;
    common::StandardOutputConsole console;
    SerialPortWatcher serialPorts;

  private:
    Services services_;
};
