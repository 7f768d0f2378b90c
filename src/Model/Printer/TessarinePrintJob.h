#pragma once

#include <optional>
#include <string>

#include "Model/Engine/TessarineBytes.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "common/CancellationToken.h"
#include "common/Clock.h"

// What happens to the bytes of a finished print job before it leaves the host: conversion to
// plain text and saving as a file in the printer output folder.
namespace TessarinePrintJob {

// The result of a save: the path of the written file, or the description of what failed.
struct SaveResult {
    std::optional<std::string> path;
    std::string errorDescription;
    bool succeeded() const { return path.has_value(); }
};

// The guest's printer bytes as text with line feeds only: CR LF and a lone CR become LF, tab,
// form feed and printable ASCII stay, every other control or high byte is dropped.
Bytes plainText(ByteView job);

// The file name of a job saved at `date`: "Tessarine-print-yyyy-MM-dd-HHmmss", then "-<n>" when
// `attempt` is 2 or more, then ".txt" or ".prn".
std::string fileName(const common::LocalDateTime& date, TessarinePrinterOutputSettings::Format format,
                     int attempt);

// Saves the bytes as a new file in the folder (created with its parents when missing). Never
// overwrites: the first free name of fileName(date, format, 1, 2, 3, ...) is taken, and the file
// appears whole or not at all (a cancelled save leaves no file).
SaveResult save(ByteView bytes, const std::string& folderPath, TessarinePrinterOutputSettings::Format format,
                const common::LocalDateTime& date, const common::CancellationToken& cancel = {});

} // namespace TessarinePrintJob
