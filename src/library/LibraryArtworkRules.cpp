/*
 * Decides from an asset's recorded data alone whether its thumbnail may be shown; nothing is
 * fetched or read. canDisplay combines the URL test with checks of digest and size, anyDisplayable
 * applies it across a release, and cacheKey names the cached copy.
 */
#include "library/LibraryArtworkRules.h"

#include <QCryptographicHash>

#include <algorithm>

namespace library::artwork_rules {

namespace {

// A SHA-256 has 32 bytes, hence 64 digits; both letter cases pass.
bool isHexDigest(const std::string& text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

} // namespace

bool accepts(const QUrl& url, const std::string& downloadHost) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return false;
    if (url.host().isEmpty() || url.host().toLower() != QString::fromStdString(downloadHost).toLower())
        return false;
    // The '@' test also catches a user part whose name and password are both empty.
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.authority().contains(u'@'))
        return false;
    // port() is -1 when the URL names none.
    if (url.port() != -1 && url.port() != 443)
        return false;
    // Decoded first, so that dot segments written as %2E are seen by the checks below.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(QLatin1String("/dl/software/RiDoZuzizav/Artwork/Thumbnails/")))
        return false;
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const auto dot = last.lastIndexOf(u'.');
    // The dot must not come first: "cover.PNG" passes, while ".png" and a name without a dot fail.
    if (dot <= 0 || last.mid(dot + 1).toLower() != QLatin1String("png"))
        return false;
    if (url.hasQuery() || url.hasFragment() || path.contains(u'\\'))
        return false;
    for (const auto& component : path.split(u'/'))
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    return true;
}

// A personal asset may use either kind of URL, but still needs the digest and the size.
bool canDisplay(const SoftwareLibraryAsset& asset, const std::string& downloadHost) {
    const bool personal = asset.matchStatus == "personal";
    if (!asset.thumbnailURL ||
        !(accepts(*asset.thumbnailURL, downloadHost) || (personal && asset.thumbnailURL->isLocalFile())))
        return false;
    if (!asset.thumbnailSHA256 || !isHexDigest(*asset.thumbnailSHA256))
        return false;
    const std::int64_t maximum = personal ? 8'388'608 : 2'097'152;
    return asset.thumbnailByteSize && *asset.thumbnailByteSize >= 1 && *asset.thumbnailByteSize <= maximum;
}

bool anyDisplayable(const SoftwareLibraryRelease& release) {
    return std::any_of(
        release.assets.begin(), release.assets.end(),
        [&release](const SoftwareLibraryAsset& asset) { return canDisplay(asset, release.downloadHost); });
}

// Hashes the URL together with the digest, so a change in either gives a new key. An asset without
// a digest uses a fixed word, and its key changes once it has one.
std::string cacheKey(const SoftwareLibraryAsset& asset) {
    const QUrl& url = asset.thumbnailURL ? *asset.thumbnailURL : asset.sourceURL;
    const QByteArray text = "hosted-thumbnail-v2\n" + url.toString(QUrl::FullyEncoded).toUtf8() + "\n" +
                            QByteArray::fromStdString(asset.thumbnailSHA256.value_or("unverified"));
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace library::artwork_rules
