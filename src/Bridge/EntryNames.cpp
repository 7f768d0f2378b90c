/*
 * Checks and converts the names and paths used inside disk images, ending the operation through
 * `fail` when one is not acceptable. A path from the interface passes from imagePath through
 * string, which makes it UTF-8, and then component by component through name, which applies the
 * rules of the chosen filesystem. lower and joinPath build the text by which entries are looked
 * up.
 */
#include "Bridge/EntryNames.h"

#include "Bridge/BackendFailure.h"

namespace yarrow {

namespace {

constexpr size_t kOs9NameBytes = 29;
constexpr size_t kDecbNameBytes = 12;
constexpr size_t kPathBytes = 1024;
constexpr size_t kOs9Components = 32;

// The literal is split because a hex escape takes in every hex digit that follows it: joined, the
// "29" would become part of \x93.
const char* const kOs9NameMessage = "Use an OS-9 name of 1\xE2\x80\x93"
                                    "29 ASCII characters.";
const char* const kDecbNameMessage =
    "Use a Disk BASIC name of up to eight characters and a three-character extension.";

bool isRefusedByte(unsigned char c) {
    return c < 32 || c > 126 || c == '/' || c == '\\' || c == ',' || c == ':' || c == '@';
}

std::string upper(std::string bytes) {
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return bytes;
}

} // namespace

std::string string(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a valid pair and is stepped over whole. A lone
        // half is refused, since toUtf8 would silently replace it and the name would change.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            fail("This name is not valid UTF-8.");
    }
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string name(const std::string& component, bool decb) {
    const char* lengthMessage = decb ? kDecbNameMessage : kOs9NameMessage;
    if (component.empty() || component.size() > (decb ? kDecbNameBytes : kOs9NameBytes) || component == "." ||
        component == "..")
        fail(lengthMessage);
    for (char c : component)
        if (isRefusedByte(static_cast<unsigned char>(c)))
            fail("The image name contains an unsupported character.");
    if (!decb)
        return component;

    const size_t dot = component.find('.');
    if (dot == 0)
        fail(lengthMessage);
    if (dot == std::string::npos) {
        if (component.size() > 8)
            fail(lengthMessage);
    } else {
        // "PROGRAM.BAS" has its dot at 7 and 11 - 7 - 1 = 3 extension characters. "ABC." fails for
        // its empty extension and "A.B.C" for its second dot.
        const size_t extension = component.size() - dot - 1;
        if (dot > 8 || extension == 0 || extension > 3 || component.find('.', dot + 1) != std::string::npos)
            fail(lengthMessage);
    }
    return upper(component);
}

std::string imagePath(const QString& path, bool decb, bool allowRoot) {
    const std::string bytes = string(path);
    if (bytes.empty()) {
        if (!allowRoot)
            fail("Select a file or directory within the image.");
        return std::string();
    }
    if (bytes.size() > kPathBytes || bytes.front() == '/' || bytes.back() == '/')
        fail("Use a relative path inside the image.");

    std::string normalized;
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        // A doubled slash gives an empty component, which name refuses.
        const size_t slash = bytes.find('/', start);
        const std::string component =
            name(bytes.substr(start, slash == std::string::npos ? std::string::npos : slash - start), decb);
        ++count;
        if (count > kOs9Components || (decb && count > 1))
            fail("The image path is too deep for this filesystem.");
        if (!normalized.empty())
            normalized += '/';
        normalized += component;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return normalized;
}

std::string lower(const std::string& bytes) {
    std::string result = bytes;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string joinPath(const std::string& parentPath, const std::string& name) {
    // The root has the empty path, so its entries get no leading slash, which imagePath would
    // refuse.
    return parentPath.empty() ? name : parentPath + "/" + name;
}

} // namespace yarrow
