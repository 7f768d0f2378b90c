/*
 * Turns a finished job into text, names it by date and writes it to a folder. The steps are
 * separate: save writes the bytes as given and uses the format only for the extension, so a caller
 * wanting text must run plainText first. A folder that cannot be created and a FileError from the
 * write both come back as a description in the result.
 */
#include "Model/Printer/TessarinePrintJob.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/FileError.h"

namespace TessarinePrintJob {

Bytes plainText(ByteView job) {
    Bytes text;
    text.reserve(job.size());
    // Marks that the previous byte was a CR, whose LF is already written. 41 0D 0A 0A 42 becomes
    // 41 0A 0A 42: the first LF is swallowed, the second counts as a line of its own.
    bool afterCarriageReturn = false;
    for (std::uint8_t byte : job) {
        if (byte == 0x0D) {
            text.push_back(0x0A);
            afterCarriageReturn = true;
            continue;
        }
        if (byte == 0x0A) {
            if (!afterCarriageReturn) {
                text.push_back(0x0A);
            }
        } else if (byte == 0x09 || byte == 0x0C || (byte >= 0x20 && byte <= 0x7E)) {
            text.push_back(byte);
        }
        // A dropped byte clears the mark too, so CR, NUL, LF gives two line feeds.
        afterCarriageReturn = false;
    }
    return text;
}

std::string fileName(const common::LocalDateTime& date, TessarinePrinterOutputSettings::Format format,
                     int attempt) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", date.year, date.month, date.day,
                  date.hour, date.minute, date.second);
    std::string name = std::string("Tessarine-print-") + stamp;
    if (attempt >= 2) {
        name += "-" + std::to_string(attempt);
    }
    name += format == TessarinePrinterOutputSettings::Format::raw ? ".prn" : ".txt";
    return name;
}

namespace {

bool existsAt(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still counts as a taken name.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

SaveResult save(ByteView bytes, const std::string& folderPath, TessarinePrinterOutputSettings::Format format,
                const common::LocalDateTime& date, const common::CancellationToken& cancel) {
    SaveResult result;
    // The folder is taken as it is: a leading tilde is not expanded.
    std::error_code error;
    // With the error_code overload a failure is reported in error, not thrown; a folder that
    // already exists is no failure.
    std::filesystem::create_directories(std::filesystem::path(folderPath), error);
    if (error) {
        result.errorDescription = FileError::writing(folderPath, error.value()).description();
        return result;
    }
    std::string folder = folderPath;
    // "/out//" becomes "/out", while the size test keeps the root "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    int attempt = 1;
    std::string name = fileName(date, format, attempt);
    while (existsAt(folder + "/" + name)) {
        name = fileName(date, format, ++attempt);
    }
    std::string path = folder + "/" + name;
    try {
        // Written whole or not at all, and never over a file that appeared since the check.
        AtomicFileWriter::create(path, bytes, cancel);
    } catch (const FileError& failure) {
        result.errorDescription = failure.description();
        return result;
    }
    result.path = path;
    return result;
}

} // namespace TessarinePrintJob
