// host_harness: runs the real host the way the application does (a real transport, real drives,
// the Qt event loop, the engine's lines on standard output) without any window.
//
//   host_harness --tcp HOST:PORT [--drive N=IMAGE]... [--hdbdos] [--rfm-root DIR] [--detailed-log]
//                [--print-folder DIR] [--midi-file-out WAV] [--defaults INI] [--lp PATH]
//   host_harness --serial PATH [--baud N] [--drive N=IMAGE]... [--hdbdos] [--rfm-root DIR] [--detailed-log]
//                [--print-folder DIR] [--midi-file-out WAV] [--defaults INI] [--lp PATH]
//
// With --tcp it connects to the guest (for example fake_guest) and serves until the guest closes
// the connection. With --serial it opens the serial port (a device name or path, such as one end
// of a socat pseudo-terminal pair; 57600 baud unless --baud says otherwise) and serves it for as
// long as it runs, waiting for the port whenever it is absent. With --print-folder the guest's
// print jobs are saved in DIR. With --midi-file-out the guest's MIDI plays on the built-in
// synthesizer, which records the session's sound as it happens into the WAV file (complete once the
// harness ends); without it there is no MIDI output. With --defaults the preferences (printer output
// settings such as printerSendToPrinter, printerName, printerFormat, printerSaveToFolder,
// printerFolderPath; midiPreferredOutputName) start from the keys of the INI file, read into memory
// (the file is never written); --print-folder applies after it. With --lp print jobs sent to a
// printer run PATH as the print command instead of nothing. SIGINT, SIGTERM and SIGHUP end it as
// well. It exits 0 after serving, 2 for bad arguments and 1 when a drive image, the defaults file or
// the MIDI output file cannot be opened.

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/FluidSynthSampler.h"
#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Drivers/UserDefaults.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"

namespace {

struct Options {
    std::optional<std::pair<QString, quint32>> tcp;
    std::optional<QString> serial;
    std::optional<qint32> baud;
    std::vector<std::pair<std::int64_t, std::string>> drives;
    bool hdbDOS = false;
    std::optional<std::string> rfmRoot;
    bool detailedLog = false;
    std::optional<std::string> printFolder;
    std::optional<std::string> midiFileOut;
    std::optional<std::string> defaultsFile;
    std::optional<std::string> lpPath;
};

void usage() {
    std::fprintf(stderr,
                 "usage: host_harness --tcp HOST:PORT [--drive N=IMAGE]... [--hdbdos] [--rfm-root DIR] "
                 "[--detailed-log] [--print-folder DIR] [--midi-file-out WAV] [--defaults INI] [--lp PATH]\n"
                 "       host_harness --serial PATH [--baud N] [--drive N=IMAGE]... [--hdbdos] "
                 "[--rfm-root DIR] [--detailed-log] [--print-folder DIR] [--midi-file-out WAV] "
                 "[--defaults INI] [--lp PATH]\n");
}

bool parseNumber(const std::string& text, unsigned long max, unsigned long& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) {
        return false;
    }
    value = std::stoul(text);
    return value <= max;
}

// HOST:PORT, or [IPv6]:PORT.
std::optional<std::pair<QString, quint32>> parseEndpoint(const std::string& text) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    unsigned long port = 0;
    if (!parseNumber(text.substr(colon + 1), 65535, port) || port == 0) {
        return std::nullopt;
    }
    return std::make_pair(QString::fromStdString(host), static_cast<quint32>(port));
}

std::optional<Options> parseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        std::string arg = arguments[i].toStdString();
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments[++i].toStdString();
        };
        if (arg == "--tcp") {
            auto text = value();
            if (!text || !(options.tcp = parseEndpoint(*text))) {
                return std::nullopt;
            }
        } else if (arg == "--serial") {
            auto text = value();
            if (!text || text->empty()) {
                return std::nullopt;
            }
            options.serial = QString::fromStdString(*text);
        } else if (arg == "--baud") {
            auto text = value();
            unsigned long baud = 0;
            if (!text || !parseNumber(*text, 4000000, baud) || baud == 0) {
                return std::nullopt;
            }
            options.baud = static_cast<qint32>(baud);
        } else if (arg == "--drive") {
            auto text = value();
            auto equals = text ? text->find('=') : std::string::npos;
            unsigned long number = 0;
            if (equals == std::string::npos || !parseNumber(text->substr(0, equals), 255, number) ||
                equals + 1 == text->size()) {
                return std::nullopt;
            }
            options.drives.emplace_back(static_cast<std::int64_t>(number), text->substr(equals + 1));
        } else if (arg == "--hdbdos") {
            options.hdbDOS = true;
        } else if (arg == "--rfm-root") {
            auto text = value();
            if (!text) {
                return std::nullopt;
            }
            options.rfmRoot = *text;
        } else if (arg == "--print-folder") {
            auto text = value();
            if (!text || text->empty()) {
                return std::nullopt;
            }
            options.printFolder = *text;
        } else if (arg == "--midi-file-out") {
            auto text = value();
            if (!text || text->empty()) {
                return std::nullopt;
            }
            options.midiFileOut = *text;
        } else if (arg == "--defaults" || arg == "--lp") {
            auto text = value();
            if (!text || text->empty()) {
                return std::nullopt;
            }
            (arg == "--lp" ? options.lpPath : options.defaultsFile) = *text;
        } else if (arg == "--detailed-log") {
            options.detailedLog = true;
        } else {
            return std::nullopt;
        }
    }
    // Exactly one transport; a speed only for the serial one.
    if (options.tcp.has_value() == options.serial.has_value() || (options.baud && !options.serial)) {
        return std::nullopt;
    }
    return options;
}

// Turns the termination signals into an orderly quit on the event loop.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto options = parseOptions(app.arguments());
    if (!options) {
        usage();
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        std::perror("host_harness: socketpair");
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }

    // The printer output settings as the printer settings pane would store them, in memory only,
    // so that the harness never reads or changes the user's own settings.
    auto defaults = UserDefaults::inMemory();
    if (options->defaultsFile) {
        const QString path = QString::fromStdString(*options->defaultsFile);
        const QFileInfo info(path);
        if (!info.isFile() || !info.isReadable()) {
            std::fprintf(stderr, "host_harness: the defaults file %s cannot be read\n",
                         options->defaultsFile->c_str());
            return 1;
        }
        const QSettings file(path, QSettings::IniFormat);
        for (const QString& key : file.allKeys()) {
            defaults->setValue(key, file.value(key));
        }
    }
    if (options->printFolder) {
        defaults->setBool(TessarinePrinterOutputSettings::Keys::saveToFolder, true);
        defaults->setString(TessarinePrinterOutputSettings::Keys::folderPath, *options->printFolder);
    }
    EngineEnvironment::Services services;
    services.userDefaults = defaults;
    if (options->lpPath) {
        services.printSubmitter =
            std::make_shared<TessarineSystemPrinter>(QString::fromStdString(*options->lpPath));
    }
    // The guest's channel bridges reach the network as in the application.
    services.tcpNetwork = std::make_shared<QtVirtualSerialTCPNetwork>();

    // The built-in synthesizer alone, on FluidSynth's file driver (no system MIDI destinations).
    if (options->midiFileOut) {
        services.midi.makeInternalSynth = [path = *options->midiFileOut] {
            FluidSynthOptions synth;
            synth.driver = "file";
            synth.outputFile = path;
            return std::make_shared<InternalSynthTessarineMIDIBackend>(
                std::make_unique<FluidSynthSampler>(synth));
        };
        services.midi.makeCoreMIDI = [] { return std::shared_ptr<CoreMIDITessarineBackend>(); };
        services.midi.preferredOutputName = [] { return std::optional<std::string>(); };
    }

    EngineEnvironment environment(std::move(services));
    std::unique_ptr<TessarineTCPDriver> tcpDriver;
    std::unique_ptr<TessarineSerialDriver> serialDriver;
    if (options->serial) {
        serialDriver =
            std::make_unique<TessarineSerialDriver>(environment.hostEnvironment(), environment.serialPorts);
    } else {
        tcpDriver = std::make_unique<TessarineTCPDriver>(environment.hostEnvironment());
    }
    TessarineHost& host = serialDriver ? serialDriver->host() : tcpDriver->host();
    host.setHDBDOSMapping(options->hdbDOS);
    host.setDetailedOpcodeLogging(options->detailedLog);
    if (options->midiFileOut && !host.midiBackend()->isAvailable()) {
        std::fprintf(stderr, "host_harness: the MIDI output file %s could not be written\n",
                     options->midiFileOut->c_str());
        return 1;
    }
    if (options->rfmRoot) {
        // The root test compares absolute paths, so a relative root is made absolute first.
        std::error_code ignored;
        auto root = std::filesystem::absolute(*options->rfmRoot, ignored).lexically_normal().string();
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        host.setRFMRootPath(root);
    }
    for (const auto& [number, image] : options->drives) {
        try {
            host.insertVirtualDisk(number, image);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "host_harness: drive %lld: %s\n", static_cast<long long>(number),
                         error.what());
            return 1;
        }
    }

    if (serialDriver) {
        // Serve until a signal ends the harness: the serial driver never gives up on its port.
        serialDriver->configure(*options->serial,
                                options->baud.value_or(TessarineSerialDriver::defaultBaudRate), false);
        serialDriver->connect();
        app.exec();
        serialDriver->stop();
        return 0;
    }

    // Serve until the connection ends (the driver never reconnects by itself).
    TessarineTCPDriver& driver = *tcpDriver;
    QObject::connect(&driver, &TessarineTCPDriver::connectedChanged, &app, [&](bool connected) {
        if (!connected) {
            app.quit();
        }
    });
    driver.configure(options->tcp->first, options->tcp->second, false);
    driver.connect();
    if (driver.connectionRequested()) {
        app.exec();
    }
    driver.stop();
    return 0;
}
