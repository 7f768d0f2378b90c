#pragma once

#include <functional>
#include <optional>
#include <string>

// Where finished print jobs go and in which format. The application reads them from the user
// defaults each time a job is delivered (through the host's printer output settings provider).
struct TessarinePrinterOutputSettings {
    enum class Format { text, raw };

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

    bool saveToFolder = false;
    // Empty stands for the default folder until the delivery code resolves it.
    std::string folderPath;
    bool sendToPrinter = false;
    // Empty means the system's default printer.
    std::string printerName;
    Format format = Format::text;

    bool operator==(const TessarinePrinterOutputSettings&) const = default;
};

// Yields the settings as they are at the moment of the call.
using TessarinePrinterOutputSettingsProvider = std::function<TessarinePrinterOutputSettings()>;
