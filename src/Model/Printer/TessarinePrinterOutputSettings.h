#pragma once

#include <functional>
#include <optional>
#include <string>

namespace common {
class UserDefaultsStore;
}

// Where finished print jobs go and in which format. The application reads them from the user
// defaults each time a job is delivered (through the host's printer output settings provider).
struct TessarinePrinterOutputSettings {
    enum class Format { text, raw };
    static constexpr Format allFormats[] = {Format::text, Format::raw};

    // The user-defaults keys of the five settings.
    struct Keys {
        static constexpr const char* saveToFolder = "printerSaveToFolder";
        static constexpr const char* folderPath = "printerFolderPath";
        static constexpr const char* sendToPrinter = "printerSendToPrinter";
        static constexpr const char* printerName = "printerName";
        static constexpr const char* format = "printerFormat";
    };

    static const char* rawValue(Format format) { return format == Format::raw ? "raw" : "text"; }
    // "raw" is raw; any other text is text.
    static Format formatFromRawValue(const std::string& value) {
        return value == "raw" ? Format::raw : Format::text;
    }

    // The user's documents folder (as the desktop reports it) plus "Tessarine Printouts". An empty
    // documents folder stands for the home folder plus "Documents".
    static std::string defaultFolderPath(const std::string& documentsFolder);

    // The settings stored under Keys; absent or unusable values give the defaults below, and an
    // absent or empty folder the default folder below documentsFolder.
    static TessarinePrinterOutputSettings fromUserDefaults(const common::UserDefaultsStore& userDefaults,
                                                           const std::string& documentsFolder);

    bool saveToFolder = false;
    // Set by fromUserDefaults; empty only in settings made by hand.
    std::string folderPath;
    bool sendToPrinter = false;
    // Empty means the system's default printer.
    std::string printerName;
    Format format = Format::text;

    bool operator==(const TessarinePrinterOutputSettings&) const = default;
};

// Yields the settings as they are at the moment of the call.
using TessarinePrinterOutputSettingsProvider = std::function<TessarinePrinterOutputSettings()>;
