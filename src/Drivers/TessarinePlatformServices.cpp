#include "TessarinePlatformServices.h"

#include <QStandardPaths>
#include <csignal>

#include "QtVirtualSerialTCPNetwork.h"
#include "SystemMIDIBackends.h"
#include "TessarinePrinterOutputSettings.h"
#include "TessarineSystemPrinter.h"
#include "UserDefaults.h"

namespace TessarinePlatformServices {

void install() {
    std::signal(SIGPIPE, SIG_IGN);
    UserDefaults::standard();
    TessarinePrinterOutputSettings::setDocumentsFolder(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    TessarinePrintSubmitter::setStandard(std::make_shared<TessarineSystemPrinter>());
    VirtualSerialTCPNetwork::setStandard(std::make_shared<QtVirtualSerialTCPNetwork>());
    installSystemMIDIBackends();
}

} // namespace TessarinePlatformServices
