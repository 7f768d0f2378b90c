/*
 * Builds the printer output settings from the user defaults and works out the folder to use when
 * none is stored. A stored folder comes first, then one below the given documents folder, then one
 * below HOME; an empty string counts as missing at each step.
 */
#include "Model/Printer/TessarinePrinterOutputSettings.h"

#include <cstdlib>

#include "common/UserDefaultsStore.h"

namespace {

std::string homeDocumentsFolder() {
    const char* home = std::getenv("HOME");
    std::string path = home && *home ? home : "/";
    // The path is not empty here, so back() is valid; "/home/guest" and "/home/guest/" both give
    // "/home/guest/Documents".
    if (path.back() != '/') {
        path += '/';
    }
    return path + "Documents";
}

} // namespace

std::string TessarinePrinterOutputSettings::defaultFolderPath(const std::string& documentsFolder) {
    std::string documents = documentsFolder.empty() ? homeDocumentsFolder() : documentsFolder;
    if (documents.back() != '/') {
        documents += '/';
    }
    return documents + "Tessarine Printouts";
}

TessarinePrinterOutputSettings
TessarinePrinterOutputSettings::fromUserDefaults(const common::UserDefaultsStore& userDefaults,
                                                 const std::string& documentsFolder) {
    TessarinePrinterOutputSettings settings;
    settings.saveToFolder = userDefaults.boolForKey(Keys::saveToFolder);
    if (auto folder = userDefaults.stringForKey(Keys::folderPath); folder && !folder->empty()) {
        settings.folderPath = *folder;
    } else {
        settings.folderPath = defaultFolderPath(documentsFolder);
    }
    settings.sendToPrinter = userDefaults.boolForKey(Keys::sendToPrinter);
    settings.printerName = userDefaults.stringForKey(Keys::printerName).value_or("");
    // A missing format becomes an empty string, which formatFromRawValue turns into text.
    settings.format = formatFromRawValue(userDefaults.stringForKey(Keys::format).value_or(""));
    return settings;
}
