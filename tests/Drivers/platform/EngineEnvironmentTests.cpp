/*
 * Checks how an environment passes its services on to the hosts made from it. Each case chooses
 * the services (the desktop's, none, or a set with fakes), builds an environment and then a host
 * or a MIDI backend, and looks at what that object ended up using. The user defaults are the
 * shared state: a change made there later shows in the host's printer settings and in the next
 * MIDI backend. Each case has its own QCoreApplication, and since Qt allows one at a time, no
 * other may be alive when it starts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/UserDefaults.h"
#include "FakeMIDI.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

// The desktop's services reach every host: the user defaults file, the XDG documents folder, the
// real print command and the Qt network.
TEST(EngineEnvironment, ConnectsTheEngineToTheDesktop) {
    // QCoreApplication keeps referring to the count and the array, so both are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "engine_environment_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    // Both variables must point into the temporary directory before the desktop services are made,
    // or the test would read and write the user's own settings.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QDir().mkpath(home.path() + "/config");
    QFile dirs(home.path() + "/config/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // The folder is written with $HOME unexpanded, as desktops do, so the reader has to put in the
    // value set above.
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    dirs.close();

    EngineEnvironment engine(EngineEnvironment::desktop());
    TessarineHostEnvironment environment = engine.hostEnvironment();
    TessarineHost host(environment);

    EXPECT_EQ(engine.documentsFolder(), (home.path() + "/Papers").toStdString());
    // No printer folder is stored, so the setting falls back to a subfolder of the documents
    // folder.
    EXPECT_EQ(host.printerOutputSettings().folderPath,
              (home.path() + "/Papers/Tessarine Printouts").toStdString());
    EXPECT_EQ(environment.userDefaults, engine.userDefaults());
    EXPECT_EQ(engine.userDefaults()->filePath(), home.path() + "/config/Tessarine/Tessarine.conf");
    // The cast gives null for an object of another class, so this checks which class the host
    // really got.
    EXPECT_NE(dynamic_cast<TessarineSystemPrinter*>(host.printSubmitter().get()), nullptr);
    EXPECT_NE(dynamic_cast<QtVirtualSerialTCPNetwork*>(host.virtualSerial().tcpNetwork().get()), nullptr);
    engine.userDefaults()->setBool("printerSaveToFolder", true);
    EXPECT_TRUE(host.printerOutputSettings().saveToFolder);
    // Only the config folder was made above; the store adds its own subfolder and file at the
    // first write.
    EXPECT_TRUE(QFile::exists(home.path() + "/config/Tessarine/Tessarine.conf"));
}

// Without services, hosts get a store in memory and nothing that reaches outside the program.
TEST(EngineEnvironment, WithoutServicesNothingReachesTheDesktop) {
    int argc = 1;
    char name[] = "engine_environment_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    EngineEnvironment engine;
    TessarineHost host(engine.hostEnvironment());

    ASSERT_TRUE(engine.userDefaults());
    EXPECT_TRUE(engine.userDefaults()->filePath().isEmpty());
    EXPECT_EQ(host.midiBackend()->backendName(), "Unavailable");
    EXPECT_EQ(dynamic_cast<TessarineSystemPrinter*>(host.printSubmitter().get()), nullptr);
    // An ordinary refused connection would give an error as well, so the exact message is compared
    // to show that no real network is behind the call.
    EXPECT_EQ(host.virtualSerial().tcpNetwork()->connect("127.0.0.1", 9).error,
              VirtualSerialTCPNetwork::unavailableMessage);
}

// Each new host's MIDI output is the one the environment's user defaults prefer, read when the
// host is made; a name source of the caller's own wins.
TEST(EngineEnvironment, TheStoredMIDIPreferencePicksEachNewHostsOutput) {
    int argc = 1;
    char name[] = "engine_environment_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    // Each call gives a new store and new factories, so the two environments below share no
    // settings. The fakes keep the test away from real sound and real ports.
    auto makeServices = [] {
        EngineEnvironment::Services services;
        services.userDefaults = UserDefaults::inMemory();
        services.midi.makeInternalSynth = [] {
            return std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<RecordingSampler>());
        };
        services.midi.makeCoreMIDI = [] {
            return std::make_shared<CoreMIDITessarineBackend>(
                std::make_unique<FakeMIDIDestinations>(FakeMIDIDestinations::named({"Port A", "Port B"})));
        };
        return services;
    };
    EngineEnvironment engine(makeServices());
    engine.userDefaults()->setMIDIPreferredOutputName("Port B");
    EXPECT_EQ(TessarineHost(engine.hostEnvironment()).midiBackend()->selectedOutputName(), "Port B");
    engine.userDefaults()->setMIDIPreferredOutputName("Port A");
    EXPECT_EQ(engine.makeMIDIBackend()->selectedOutputName(), "Port A");

    EngineEnvironment::Services own = makeServices();
    own.userDefaults->setMIDIPreferredOutputName("Port B");
    // This source answers that nothing is preferred. The stored "Port B" is then not consulted,
    // and the selection stays on the synthesizer.
    own.midi.preferredOutputName = [] { return std::optional<std::string>(); };
    EngineEnvironment withOwnSource(std::move(own));
    EXPECT_EQ(withOwnSource.makeMIDIBackend()->selectedOutputName(), "Built-in Synth");
}
