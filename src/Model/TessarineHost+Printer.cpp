// The host's printer. The printer code fills these in.
#include "TessarineHost.h"

void TessarineHost::resetPrinterState() {
    if (printerBackend()) {
        printerBackend()->reset();
    }
    printerOutputPath.set(std::nullopt);
    printerOutputError.set(std::nullopt);
    printerLastPrintedTo.set(std::nullopt);
    refreshPrinterStatus();
}

void TessarineHost::refreshPrinterStatus() {}
