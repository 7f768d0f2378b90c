/*
 * Sets the process-wide services that the engine's printing, MIDI and channel networking draw on,
 * so it has to run before they are first used.
 */
#include "Drivers/TessarinePlatformServices.h"

#include <QStandardPaths>
#include <csignal>

#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/SystemMIDIBackends.h"
#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/UserDefaults.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"

namespace TessarinePlatformServices {

void install() {
    // Writing to a closed pipe or socket then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    UserDefaults::standard();
    TessarinePrinterOutputSettings::setDocumentsFolder(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    TessarinePrintSubmitter::setStandard(std::make_shared<TessarineSystemPrinter>());
    VirtualSerialTCPNetwork::setStandard(std::make_shared<QtVirtualSerialTCPNetwork>());
    installSystemMIDIBackends();
}

} // namespace TessarinePlatformServices
