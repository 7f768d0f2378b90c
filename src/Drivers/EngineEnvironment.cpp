/*
 * Puts together the engine services that a program's hosts share, and winds the printing ones down
 * at the end. A Services value comes from desktop() or the caller, the constructor fills the gaps
 * that need a default, and hostEnvironment() then gives each host the same pointers, so state such
 * as the preferences is common to all hosts.
 */
#include "Drivers/EngineEnvironment.h"

#include <QStandardPaths>

#include "Drivers/BackgroundImageLoader.h"
#include "Drivers/BackgroundPrintJobSaver.h"
#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/SystemMIDIBackends.h"
#include "Drivers/TessarineSystemPrinter.h"

EngineEnvironment::Services EngineEnvironment::desktop() {
    Services services;
    services.userDefaults = std::make_shared<UserDefaults>(UserDefaults::standardPath());
    services.documentsFolder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    services.printSubmitter = std::make_shared<TessarineSystemPrinter>();
    services.printJobSaver = std::make_shared<BackgroundPrintJobSaver>();
    services.imageLoader = std::make_shared<BackgroundImageLoader>();
    services.tcpNetwork = std::make_shared<QtVirtualSerialTCPNetwork>();
    services.driveJournals = std::make_shared<DriveJournalFolder>();
    services.midi = systemMIDIBackendSources();
    return services;
}

EngineEnvironment::EngineEnvironment() : EngineEnvironment(Services{}) {}

// Preferences come first because the default name source below is built from them; in the other
// order it would be given a null store. The remaining services may stay null.
EngineEnvironment::EngineEnvironment(Services services) : services_(std::move(services)) {
    if (!services_.userDefaults) {
        services_.userDefaults = UserDefaults::inMemory();
    }
    if (!services_.midi.preferredOutputName) {
        services_.midi.preferredOutputName =
            TessarineMIDIBackendFactory::preferredOutputNameIn(services_.userDefaults);
    }
}

EngineEnvironment::~EngineEnvironment() {
    // One end time serves both waits, so they share the two seconds: if the saves take 1.5 s, the
    // print commands have 0.5 s left.
    const auto deadline = std::chrono::steady_clock::now() + deviceOutputDeadline;
    if (services_.printJobSaver) {
        services_.printJobSaver->finish(deadline);
    }
    if (services_.printSubmitter) {
        services_.printSubmitter->finish(deadline);
    }
}

TessarineHostEnvironment EngineEnvironment::hostEnvironment() {
    TessarineHostEnvironment environment{scheduler, clock, console};
    // The lambda keeps a plain pointer to this object, so it must not be called after the
    // environment is destroyed.
    environment.makeMIDIBackend = [this] { return makeMIDIBackend(); };
    environment.printSubmitter = services_.printSubmitter;
    environment.printJobSaver = services_.printJobSaver;
    environment.imageLoader = services_.imageLoader;
    environment.tcpNetwork = services_.tcpNetwork;
    environment.userDefaults = services_.userDefaults;
    environment.documentsFolder = services_.documentsFolder;
    environment.driveJournals = services_.driveJournals;
    return environment;
}

std::shared_ptr<TessarineMIDIBackend> EngineEnvironment::makeMIDIBackend() const {
    return TessarineMIDIBackendFactory::makeDefault(services_.midi);
}
