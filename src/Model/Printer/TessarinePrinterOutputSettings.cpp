#include "Model/Printer/TessarinePrinterOutputSettings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "common/UserDefaultsStore.h"

namespace {

struct FolderState {
    std::mutex mutex;
    std::optional<std::string> documentsFolder;
    std::optional<std::string> defaultFolder;
};

FolderState& folderState() {
    static FolderState state;
    return state;
}

std::string homeDocumentsFolder() {
    const char* home = std::getenv("HOME");
    std::string path = home && *home ? home : "/";
    if (path.back() != '/') {
        path += '/';
    }
    return path + "Documents";
}

} // namespace

std::string TessarinePrinterOutputSettings::defaultFolderPath() {
    auto& state = folderState();
    std::lock_guard lock(state.mutex);
    if (!state.defaultFolder) {
        std::string documents = state.documentsFolder.value_or(homeDocumentsFolder());
        if (documents.empty() || documents.back() != '/') {
            documents += '/';
        }
        state.defaultFolder = documents + "Tessarine Printouts";
    }
    return *state.defaultFolder;
}

void TessarinePrinterOutputSettings::setDocumentsFolder(std::string path) {
    auto& state = folderState();
    std::lock_guard lock(state.mutex);
    if (!path.empty()) {
        state.documentsFolder = std::move(path);
    }
}

TessarinePrinterOutputSettings
TessarinePrinterOutputSettings::fromUserDefaults(const common::UserDefaultsStore& userDefaults) {
    TessarinePrinterOutputSettings settings;
    settings.saveToFolder = userDefaults.boolForKey(Keys::saveToFolder);
    if (auto folder = userDefaults.stringForKey(Keys::folderPath); folder && !folder->empty()) {
        settings.folderPath = *folder;
    }
    settings.sendToPrinter = userDefaults.boolForKey(Keys::sendToPrinter);
    settings.printerName = userDefaults.stringForKey(Keys::printerName).value_or("");
    settings.format = formatFromRawValue(userDefaults.stringForKey(Keys::format).value_or(""));
    return settings;
}

TessarinePrinterOutputSettings TessarinePrinterOutputSettings::current() {
    return fromUserDefaults(*common::UserDefaultsStore::standard());
}
