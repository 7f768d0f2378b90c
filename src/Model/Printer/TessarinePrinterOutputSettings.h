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

    // The documents folder plus "Tessarine Printouts", fixed on first use for the rest of the run.
    static std::string defaultFolderPath();
    // The user's documents folder as the desktop reports it; the application sets it at start-up,
    // before the first use of defaultFolderPath(). Without it the home folder plus "Documents" is used.
    static void setDocumentsFolder(std::string path);

    // The settings stored under Keys; absent or unusable values give the defaults below.
    static TessarinePrinterOutputSettings fromUserDefaults(const common::UserDefaultsStore& userDefaults);
    // The settings as stored in the standard user defaults right now.
    static TessarinePrinterOutputSettings current();

    bool saveToFolder = false;
    std::string folderPath = defaultFolderPath();
    bool sendToPrinter = false;
    // Empty means the system's default printer.
    std::string printerName;
    Format format = Format::text;

    bool operator==(const TessarinePrinterOutputSettings&) const = default;
};

// Yields the settings as they are at the moment of the call.
using TessarinePrinterOutputSettingsProvider = std::function<TessarinePrinterOutputSettings()>;
