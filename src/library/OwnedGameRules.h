#pragma once

#include "library/LibraryJSON.h"
#include "library/SoftwareLibraryOwnedGame.h"

#include <QUrl>

#include <cstdint>
#include <string>
#include <string_view>

// The member rules of a project-owned title block. Each takes the member's JSON value and the
// display name its messages use, and throws SoftwareLibraryCatalogFailure::invalid with a
// "project-owned title: " message on failure.
namespace library::owned_rules {

// Throws invalid("project-owned title: " + text).
[[noreturn]] void fail(const std::string& text);

// True when the text holds a scalar of the control set (general categories Cc and Cf).
bool hasControlScalar(std::string_view utf8);
// The text trimmed of white space and newlines is empty.
bool isBlank(std::string_view utf8);
// Exactly 64 characters of "0123456789abcdef".
bool isLowerHexDigest(std::string_view text);

std::string text(const LibraryJSON& value, const std::string& name);
std::string relative(const LibraryJSON& value, const std::string& name);
QUrl web(const LibraryJSON& value, const std::string& name);
struct Fingerprint {
    std::string sha256;
    std::int64_t byteSize;
};
Fingerprint fingerprint(const LibraryJSON& object, std::int64_t maximum, const std::string& name);
bool flag(const LibraryJSON& value, const std::string& name);

// A file kind on the download host: the folder after "/dl/software/RiDoZuzizav/", the
// extension, and the largest size.
struct FileKind {
    const char* folder;
    const char* extension;
    std::int64_t maximum;
};
inline constexpr FileKind manualKind{"Documents/Manuals/Exclusives/", "pdf", 536'870'912};
inline constexpr FileKind artworkKind{"Artwork/Thumbnails/Exclusives/", "png", 8'388'608};
inline constexpr FileKind diskPackageKind{"Exclusives/", "zip", 1'073'741'824};
inline constexpr FileKind sourceKind{"Sources/Exclusives/", "zip", 67'108'864};
inline constexpr std::int64_t diskMaximum = 16'777'216;
inline constexpr const char* downloadArea = "/dl/software/RiDoZuzizav/";

// A file of the kind on `downloadHost`, in the kind's folder, with its identity.
SoftwareLibraryOwnedGame::HostedFile hosted(const LibraryJSON& object, const FileKind& kind,
                                            const std::string& name, const std::string& downloadHost);

// The host as written in the URL text (the parser lower-cases hosts; the download host is
// compared exactly).
std::string writtenHost(std::string_view urlText);
// The path extension of the URL's last path component, as written.
std::string pathExtension(const QUrl& url);

} // namespace library::owned_rules
