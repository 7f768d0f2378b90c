/*
 * Reads a release from the server's JSON, checks it for a given product and host, and compares it
 * with the running program and system. fromJson looks only at presence, type and address form;
 * validate adds the ranges, the digest form and the expected addresses, so it has to run before
 * the fields are relied on. newer and supports parse the version texts themselves and answer false
 * when these cannot be read.
 */
#include "updates/AppUpdateRelease.h"

#include <QStringList>
#include <QUrl>

#include "updates/AppUpdateError.h"
#include "updates/AppUpdateJSONFields.h"
#include "updates/AppUpdateVersion.h"

namespace {
const QString secureScheme = QStringLiteral("https://");

// Upper-case digits are refused, so one digest has just one accepted spelling.
bool isLowerHexDigest(const QString& text) {
    if (text.size() != 64) {
        return false;
    }
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}
} // namespace

AppUpdateRelease AppUpdateRelease::fromJson(const QJsonObject& object) {
    using namespace updates::json;
    AppUpdateRelease release;
    release.version = requiredString(object, "version");
    release.build = requiredInteger(object, "build");
    release.minimumMacos = requiredString(object, "minimum_macos");
    release.dmgURL = requiredURL(object, "dmg_url");
    release.sha256 = requiredString(object, "sha256");
    release.sizeBytes = requiredInteger(object, "size_bytes");
    release.releaseNotesURL = requiredURL(object, "release_notes_url");
    return release;
}

QJsonObject AppUpdateRelease::toJson() const {
    return {{QStringLiteral("version"), version},
            {QStringLiteral("build"), static_cast<qint64>(build)},
            {QStringLiteral("minimum_macos"), minimumMacos},
            {QStringLiteral("dmg_url"), dmgURL},
            {QStringLiteral("sha256"), sha256},
            {QStringLiteral("size_bytes"), static_cast<qint64>(sizeBytes)},
            {QStringLiteral("release_notes_url"), releaseNotesURL}};
}

bool AppUpdateRelease::trustedURL(const QString& url, const QString& updateHost) {
    // Checked on the text as sent: a parsed address would already have lower-cased the scheme and
    // host and decoded escapes.
    if (updateHost.isEmpty() || !url.startsWith(secureScheme)) {
        return false;
    }
    // With escapes refused, a ".." written as "%2e%2e" cannot slip past the component test below.
    if (url.contains(u'%') || url.contains(u'?') || url.contains(u'#')) {
        return false;
    }
    const QString rest = url.mid(secureScheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    // The authority must be the host alone: a port, user or password makes it differ.
    if ((slash < 0 ? rest : rest.left(slash)) != updateHost) {
        return false;
    }
    // Whole components are compared: "/a/../b" is refused, while "/a..b/" passes.
    if (slash >= 0 && rest.mid(slash).split(u'/').contains(QStringLiteral(".."))) {
        return false;
    }
    return QUrl(url, QUrl::StrictMode).isValid();
}

std::optional<std::array<int, 3>> AppUpdateRelease::minimumOS(const QString& text) {
    // Empty parts must count: "12..1.0" has four pieces and is refused, but would look like three
    // if the empty one were dropped.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() < 2 || pieces.size() > 3 || text.size() > 24) {
        return std::nullopt;
    }
    std::array<int, 3> parts{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        auto value = updates::decimalPart(pieces[i], 999);
        if (!value) {
            return std::nullopt;
        }
        parts[static_cast<std::size_t>(i)] = static_cast<int>(*value);
    }
    return parts;
}

void AppUpdateRelease::validate(const QString& product, const QString& updateHost) const {
    // The lambda always throws, so a check below runs only when those before it have passed.
    const auto refuse = [] { throw AppUpdateFailure(AppUpdateError::invalidResponse); };
    const QString folder =
        product == QLatin1String("yarrow-plus") ? QStringLiteral("YarrowRozo") : QStringLiteral("Tessarine");
    // Ties the download to the version and build of the same record: for yarrow-plus, version
    // 2.1.0 and build 45 require a path under /dl/software/YarrowRozo/2.1.0-45/.
    const QString prefix =
        QStringLiteral("/dl/software/") + folder + u'/' + version + u'-' + QString::number(build) + u'/';

    if (!AppUpdateVersion::fromText(version)) {
        refuse();
    }
    if (build < 1 || build > 999'999'999) {
        refuse();
    }
    if (sizeBytes < 1 || sizeBytes >= 20'000'000'000) {
        refuse();
    }
    if (!isLowerHexDigest(sha256)) {
        refuse();
    }
    if (!trustedURL(dmgURL, updateHost)) {
        refuse();
    }
    // trustedURL has just shown that the text begins with the scheme and the host, so cutting off
    // their lengths leaves the path, or nothing if there was no slash.
    const QString path = dmgURL.mid(secureScheme.size() + updateHost.size());
    // The file must lie directly in that folder: "a.dmg" after the prefix passes, "x/a.dmg" does
    // not.
    if (!path.startsWith(prefix) || !path.endsWith(QLatin1String(".dmg")) ||
        path.mid(prefix.size()).contains(u'/')) {
        refuse();
    }
    // The notes have one accepted address, final slash included.
    if (!trustedURL(releaseNotesURL, updateHost) ||
        releaseNotesURL != secureScheme + updateHost + QStringLiteral("/downloads/")) {
        refuse();
    }
    if (!minimumOS(minimumMacos)) {
        refuse();
    }
}

bool AppUpdateRelease::newer(const QString& runningVersion, std::int64_t runningBuild) const {
    auto offered = AppUpdateVersion::fromText(version);
    auto running = AppUpdateVersion::fromText(runningVersion);
    if (!offered || !running) {
        return false;
    }
    if (*running < *offered) {
        return true;
    }
    // The build decides only between equal versions; a lower version with a higher build is not
    // newer.
    return *running == *offered && runningBuild < build;
}

bool AppUpdateRelease::supports(const std::array<int, 3>& systemVersion) const {
    auto minimum = minimumOS(minimumMacos);
    // Arrays compare from the major part on, so a system at 6.1.0 meets a minimum of 5.15.0, and
    // an equal version is enough.
    return minimum && !(systemVersion < *minimum);
}
