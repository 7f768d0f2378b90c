/*
 * Checks JSON members of a project-owned title and returns typed values, so a caller gets a
 * checked value or the exception from fail(), which does not return. The rules build on each
 * other: text() screens a string, relative() and web() add path and URL rules, and hosted() joins
 * web() and fingerprint() with the demands of one FileKind. No state is kept between calls.
 */
#include "library/OwnedGameRules.h"

#include "library/SoftwareLibraryCatalogFailure.h"

#include <QString>
#include <QStringView>

namespace library::owned_rules {

namespace {

bool isControl(char32_t scalar) {
    const auto category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// Goes through UCS-4 so that a character beyond 16 bits is judged whole: U+E0001 is a format
// character, but its two surrogate halves are not.
bool hasControl(const QString& text) {
    for (char32_t scalar : text.toUcs4())
        if (isControl(scalar))
            return true;
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string lowered(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

void fail(const std::string& text) {
    throw SoftwareLibraryCatalogFailure::invalid("project-owned title: " + text);
}

bool hasControlScalar(std::string_view utf8) {
    return hasControl(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

bool isBlank(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed().isEmpty();
}

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string text(const LibraryJSON& value, const std::string& name) {
    // The null test must come first, since the later tests read the string. The limit counts UTF-8
    // bytes: 4096 pass, 4097 fail.
    const std::string* string = value.stringPointer();
    if (!string || isBlank(*string) || string->size() > 4096 || hasControlScalar(*string))
        fail("invalid " + name);
    return *string;
}

std::string relative(const LibraryJSON& value, const std::string& name) {
    std::string path = text(value, name);
    if (!SoftwareLibraryOwnedGame::validRelativePath(path))
        fail("unsafe " + name);
    return path;
}

QUrl web(const LibraryJSON& value, const std::string& name) {
    const std::string string = text(value, name);
    const QString urlText = QString::fromStdString(string);
    for (QChar c : urlText)
        if (c == u'\\' || c.isSpace())
            fail("invalid " + name);
    QUrl url(urlText, QUrl::StrictMode);
    // The scheme must be written exactly "https" (the parser lower-cases it).
    if (!url.isValid() || !startsWith(string, "https:") || url.scheme() != QLatin1String("https"))
        fail("invalid " + name);
    // Any "@" in the authority names a user, even an empty one.
    if (url.host().isEmpty() || writtenHost(string).empty() || !url.userInfo().isEmpty() ||
        url.authority().contains(u'@'))
        fail("invalid " + name);
    // QUrl gives -1 when no port is written, so an absent port and 443 pass while 8443 fails.
    if (url.port() != -1 && url.port() != 443)
        fail("invalid " + name);
    // Decoded first, so that an escaped segment such as "%2e%2e" is found as ".." by the component
    // test.
    const QString path = url.path(QUrl::FullyDecoded);
    for (const auto& component : path.split(u'/'))
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            fail("invalid " + name);
    if (path.contains(u'\\') || hasControl(path))
        fail("invalid " + name);
    return url;
}

Fingerprint fingerprint(const LibraryJSON& object, std::int64_t maximum, const std::string& name) {
    const std::string* sha256 = object["sha256"].stringPointer();
    const auto byteSize = object["byte_size"].integer();
    if (!sha256 || !isLowerHexDigest(*sha256) || !byteSize || *byteSize <= 0 || *byteSize > maximum)
        fail("invalid " + name + " identity");
    return {*sha256, *byteSize};
}

bool flag(const LibraryJSON& value, const std::string& name) {
    // The test below asks whether a boolean is there, not what it is: a stored false is a valid
    // result.
    auto boolean = value.boolean();
    if (!boolean)
        fail("invalid " + name);
    return *boolean;
}

// Cuts the raw text to keep the case of the host. After the scheme, "u@Host:443/x" shrinks to
// "u@Host:443", then "Host:443", then "Host". Text without "://" gives an empty host, which web()
// refuses.
std::string writtenHost(std::string_view urlText) {
    const auto schemeEnd = urlText.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    std::string_view authority = urlText.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host holds colons itself, so it ends at its bracket. Without a closing bracket, npos
    // + 1 is 0 and the host is empty.
    if (!authority.empty() && authority.front() == '[')
        return std::string(authority.substr(0, authority.find(']') + 1));
    return std::string(authority.substr(0, authority.find(':')));
}

std::string pathExtension(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const auto dot = last.lastIndexOf(u'.');
    // Covers no dot (-1) and a leading dot (0), so ".pdf" has no extension; "a.tar.gz" gives "gz".
    if (dot <= 0)
        return {};
    return last.mid(dot + 1).toStdString();
}

SoftwareLibraryOwnedGame::HostedFile hosted(const LibraryJSON& object, const FileKind& kind,
                                            const std::string& name, const std::string& downloadHost) {
    const LibraryJSON& urlValue = object["url"];
    QUrl url = web(urlValue, name);
    const Fingerprint identity = fingerprint(object, kind.maximum, name);
    const std::string path = url.path(QUrl::FullyDecoded).toStdString();
    // web() has accepted the string, so its pointer is not null here. The folder ends in a slash,
    // so a longer folder name with the same beginning does not match.
    if (writtenHost(*urlValue.stringPointer()) != downloadHost || url.hasQuery() || url.hasFragment() ||
        !startsWith(path, std::string(downloadArea) + kind.folder) ||
        lowered(pathExtension(url)) != kind.extension)
        fail("unapproved " + name + " delivery area");
    return {std::move(url), identity.sha256, identity.byteSize};
}

} // namespace library::owned_rules
