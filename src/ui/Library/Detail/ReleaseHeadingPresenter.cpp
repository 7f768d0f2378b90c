/*
 * Turns catalog values into the words, symbol names and links around a release's heading, notes
 * and foot. The functions share no state and can be called in any order. An optional result that
 * comes back empty tells the caller that the release has nothing to show there. Both project links
 * read the same metadata member through one helper and differ only in what they do when it gives
 * no address.
 */
#include "ui/Library/Detail/ReleaseHeadingPresenter.h"

#include <QFileInfo>

namespace releaseDetail {

namespace {
QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// The metadata's "project_url" as an address, when it is a string that forms a valid one.
std::optional<QUrl> projectURL(const library::SoftwareLibraryRelease& release) {
    const std::optional<std::string> text = release.metadata["project_url"].string();
    if (!text) {
        return std::nullopt;
    }
    // Strict parsing rejects a malformed address instead of repairing it: one with a bare blank in
    // its path becomes invalid here, where the tolerant mode would encode the blank.
    const QUrl url(qt(*text), QUrl::StrictMode);
    // A relative reference such as "games/page" counts as valid for QUrl, so the scheme is tested
    // too; without that test it would be returned as a link that leads nowhere. An empty string
    // already fails isValid.
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    return url;
}
} // namespace

QString favoriteSymbol(bool favorite) {
    return favorite ? QStringLiteral("heart.fill") : QStringLiteral("heart");
}

QString favoriteHelp(const QString& titleName, bool favorite) {
    return favorite ? QStringLiteral("Remove %1 from favorites").arg(titleName)
                    : QStringLiteral("Add %1 to favorites").arg(titleName);
}

QString favoriteAccessibleName(bool favorite) {
    return favorite ? QStringLiteral("Remove Favorite") : QStringLiteral("Add Favorite");
}

QString mediaIcon(const std::string& mediaType) {
    // The comparisons are exact and case-sensitive, so "SDC" would fall through to the drive
    // symbol at the end.
    if (mediaType == "cartridge") {
        return QStringLiteral("memorychip");
    }
    if (mediaType == "cassette") {
        return QStringLiteral("recordingtape");
    }
    if (mediaType == "sdc") {
        return QStringLiteral("sdcard");
    }
    return QStringLiteral("externaldrive");
}

std::optional<QString> creatorByline(const library::SoftwareLibraryRelease& release) {
    if (const auto author = release.metadata["author"].string()) {
        return QStringLiteral("By ") + qt(*author);
    }
    return std::nullopt;
}

QString manualButtonLabel(const library::SoftwareLibraryAsset& asset) {
    // The suffix is taken from the URL's path, so a query does not disturb it, and it is
    // lowercased first: "/docs/GUIDE.TXT?v=2" has the path "/docs/GUIDE.TXT" and the suffix "txt".
    // QFileInfo only takes the text apart here and needs no such file on disk. An asset without a
    // manual address gets the general label.
    if (asset.manualURL && QFileInfo(asset.manualURL->path()).suffix().toLower() == QStringLiteral("txt")) {
        return QStringLiteral("Read Instructions");
    }
    return QStringLiteral("Read Manual");
}

bool showsEditionPicker(const library::SoftwareLibraryTitle& title) {
    return title.releases().size() >= 2;
}

std::vector<EditionChoice> editionChoices(const library::SoftwareLibraryTitle& title) {
    std::vector<EditionChoice> choices;
    for (const library::SoftwareLibraryRelease& release : title.releases()) {
        // The id stays a std::string, as the release holds it, so a choice can be matched back to
        // its release; the same id makes the widget identifier, "abc" giving
        // "library-release-abc". Choices keep the order of the title's releases.
        choices.push_back(
            {release.id, qt(release.editionLabel()), QStringLiteral("library-release-") + qt(release.id)});
    }
    return choices;
}

std::optional<QString> compatibilityText(const library::SoftwareLibrarySetup& setup) {
    QStringList notes;
    for (const std::string& note : setup.compatibilityNotes()) {
        notes << qt(note);
    }
    for (const std::string& requirement : setup.configurationRequirements()) {
        notes << qt(requirement);
    }
    // Notes and requirements share one list, so the separator also falls between the last note and
    // the first requirement, and none is left over at either end.
    if (notes.isEmpty()) {
        return std::nullopt;
    }
    return notes.join(QStringLiteral("\n\n"));
}

// Works on the path alone: "/a/b/GAME.ZIP" gives "/a/b/", and "/a/b/c/" is first cut to "/a/b/c"
// and then also gives "/a/b/".
QUrl archiveFolderURL(const QUrl& sourceURL) {
    // The last component goes even when the path already ends in "/", as a folder's own name would.
    QString path = sourceURL.path();
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // The index is -1 when no slash remains, as for an empty path or for "/" once its slash is
    // stripped; the root folder is used then.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // The query and fragment belong to the file, not to its folder, while scheme and host are
    // kept. path() returns decoded text and setPath() takes decoded text, so an encoded blank in a
    // folder name is not encoded twice.
    QUrl folder = sourceURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    folder.setPath(slash < 0 ? QStringLiteral("/") : path.left(slash + 1));
    return folder;
}

QUrl submissionProjectURL(const library::SoftwareLibraryRelease& release) {
    // The fallback is the release's source address as it stands; the checks in projectURL apply
    // only to the metadata member.
    return projectURL(release).value_or(release.sourceURL);
}

std::optional<QUrl> releaseNotesURL(const library::SoftwareLibraryRelease& release) {
    return projectURL(release);
}

QString videoBadgeHelp(const QString& badge) {
    // Only the beginning is compared, so a badge may carry more words after the chip's name. Any
    // other badge gets the semigraphics text, so a new kind of badge needs its own case before
    // that return.
    if (badge.startsWith(QStringLiteral("6847T1"))) {
        return QStringLiteral("Archive reports support for the 6847T1 video chip. See this edition\u2019s "
                              "compatibility notes for Yarrow Rozo checks.");
    }
    return QStringLiteral("Uses a legacy CoCo semigraphics display mode.");
}

namespace text {
QString personalBadge() {
    return QStringLiteral("Personal Library \u2014 Private on This Computer");
}
QString creatorBadge() {
    return QStringLiteral("Creator-submitted software");
}
QString exclusiveBadge() {
    return QStringLiteral("Yarrow Rozo-exclusive");
}
QString collectionNote() {
    return QStringLiteral(
        "Part of the Yarrow Rozo collection. Compatible real CoCo hardware can run this program too.");
}
QString pickerTitle() {
    return QStringLiteral("Format / Edition");
}
QString onlineManual() {
    return QStringLiteral("Online Manual");
}
QString visitProject() {
    return QStringLiteral("Visit Project");
}
QString compatibilityHeader() {
    return QStringLiteral("Compatibility");
}
QString detailsGroup() {
    return QStringLiteral("Edition & source details");
}
QString archiveLink() {
    return QStringLiteral("View on Color Computer Archive");
}
QString releaseNotes() {
    return QStringLiteral("Release notes and source");
}
QString closingNote() {
    // The adjacent literals join into one string, so the blank that ends the first one is what
    // separates "slot," from "then".
    return QStringLiteral(
        "Insert Disk creates a separate writable copy for Tessarine. Choose its drive slot, "
        "then follow the loading instructions on your real CoCo.");
}
QString placeholderTitle() {
    return QStringLiteral("Choose a title");
}
QString placeholderDetail() {
    return QStringLiteral("Explore its editions, loading instructions, and manuals.");
}
} // namespace text

} // namespace releaseDetail
