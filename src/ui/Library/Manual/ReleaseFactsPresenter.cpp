/*
 * Turns a library release into what the release view shows: its manuals, its facts and the sources
 * of its files. releaseManualRows and releaseFacts are independent and return values holding their
 * own copies of the texts. Facts appear in the order they are pushed, so moving a block moves its
 * line. Optional data without a value mostly leaves its line out; a few lines state the gap in
 * words instead.
 */
#include "ui/Library/Manual/ReleaseFactsPresenter.h"

#include "library/LibraryBrowseQuery.h"
#include "library/LibraryByteCount.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"
#include "ui/Library/Manual/ManualIdentifiers.h"

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// No value means that the table lacks the key, so each caller decides whether to skip the line or
// use a fallback text.
std::optional<QString> labelOf(const std::map<std::string, std::string>& table, const std::string& key) {
    const auto found = table.find(key);
    return found == table.end() ? std::nullopt : std::optional<QString>(qs(found->second));
}

ReleaseFact row(const QString& label, const QString& value) {
    return {ReleaseFact::Kind::row, label, value};
}
ReleaseFact text(const QString& value) {
    return {ReleaseFact::Kind::text, QString(), value};
}

} // namespace

std::vector<ReleaseManualRow> releaseManualRows(const library::SoftwareLibraryRelease& release) {
    std::vector<ReleaseManualRow> rows;
    for (const library::SoftwareLibraryAsset& asset : release.assets) {
        if (!asset.isManual()) {
            continue;
        }
        ReleaseManualRow manual;
        manual.asset = asset;
        manual.name = qs(asset.name);
        // manualURL decides how the row opens. With it, the row reads in the reader and gets an
        // object name, such as "library-manual-a1" for id "a1"; its link stays unset. Without it,
        // the row carries the source link and no object name.
        if (asset.manualURL) {
            manual.readsInReader = true;
            manual.symbol = QStringLiteral("book");
            manual.help = QStringLiteral("Read the manual here, in the manual reader");
            manual.objectName = manualIds::manualRowPrefix + qs(asset.id);
        } else {
            manual.link = asset.sourceURL;
            manual.symbol = QStringLiteral("arrow.up.right.square");
            manual.help = release.isArchive() ? QStringLiteral("Open this document on Color Computer Archive")
                                              : QStringLiteral("Open this project document");
        }
        rows.push_back(std::move(manual));
    }
    return rows;
}

ReleaseFacts releaseFacts(const library::SoftwareLibraryRelease& release,
                          const library::SoftwareLibraryTitle& title) {
    using Query = library::LibraryBrowseQuery;
    ReleaseFacts result;
    auto& facts = result.facts;
    const library::LibraryJSON& metadata = release.metadata;
    const library::SoftwareLibrarySetup& setup = release.setup;
    const std::optional<library::SoftwareLibraryOwnedGame> owned = release.ownedGame();

    facts.push_back({ReleaseFact::Kind::name, QString(), qs(release.name)});
    // The type query gets the title's other releases as well as this one.
    facts.push_back(row(QStringLiteral("Software type"), qs(Query::type(release, title.releases()))));
    facts.push_back(row(QStringLiteral("System"), libraryBrowser::systemName(release.system())));
    // The operating system is shown as stored, while the environment and processor below go
    // through label tables and are left out when the table lacks their key. "unknown" counts as no
    // value in all three.
    if (const auto os = setup.configuration["os_hint"].string(); os && *os != "unknown") {
        facts.push_back(row(QStringLiteral("Operating system"), qs(*os)));
    }
    if (const auto label = labelOf(Query::environmentLabels(), release.environment());
        label && release.environment() != "unknown") {
        facts.push_back(row(QStringLiteral("Loading environment"), *label));
    }
    if (const auto label = labelOf(Query::processorLabels(), release.processorRequirement());
        label && release.processorRequirement() != "unknown") {
        facts.push_back(text(*label));
    }
    // The two lookups fail differently. Hardware without a label is skipped, since there would be
    // nothing to call it; known hardware with an unlisted use keeps its row and says "Requirement
    // unspecified".
    for (const auto& [key, use] : release.hardwareSupport()) { // a map: keys in ascending order
        if (const auto label = labelOf(Query::hardwareLabels(), key)) {
            facts.push_back(row(*label, labelOf(Query::hardwareUseLabels(), use)
                                            .value_or(QStringLiteral("Requirement unspecified"))));
        }
    }
    if (const auto publisher = release.publisher()) {
        facts.push_back(row(QStringLiteral("Publisher"), qs(*publisher)));
    }
    if (const auto year = release.year()) {
        // QString::number adds no digit grouping, so 1984 does not become "1,984" as a locale's
        // number format might make it.
        facts.push_back(row(QStringLiteral("Year"), QString::number(*year)));
    }
    facts.push_back(row(release.isPersonal() ? QStringLiteral("Retained files") : QStringLiteral("Download"),
                        QString::fromStdString(library::fileSizeText(release.byteSize))));
    if (release.isDirectSubmission()) {
        // The array sets the order of the rows. A member without a string value is skipped and the
        // others still appear.
        const std::pair<const char*, QString> members[] = {
            {"author", QStringLiteral("Author")},
            {"license", QStringLiteral("License")},
            {"software_version", QStringLiteral("Software version")}};
        for (const auto& [member, label] : members) {
            if (const auto value = metadata[member].string()) {
                facts.push_back(row(label, qs(*value)));
            }
        }
    }
    if (owned) {
        facts.push_back(row(QStringLiteral("Author"), qs(owned->author)));
        facts.push_back(row(QStringLiteral("License"), qs(owned->license)));
    }
    facts.push_back(row(release.isArchive() ? QStringLiteral("Archive modified") : QStringLiteral("Modified"),
                        release.modifiedAt ? qs(*release.modifiedAt) : QStringLiteral("Unknown")));
    // The note qualifies a date that is shown, so it needs modifiedAt; without one the row above
    // says "Unknown". A missing time zone and "unspecified" are treated alike.
    if (release.isArchive() && release.modifiedAt &&
        (!release.modifiedTimezone || *release.modifiedTimezone == "unspecified")) {
        facts.push_back(
            {ReleaseFact::Kind::note, QString(), QStringLiteral("Archive date; time zone not specified.")});
    }
    // The first match wins: a personal release says so even if it is also an owned game, and the
    // setup's own status label is used for neither.
    facts.push_back(row(QStringLiteral("Loading evidence"),
                        release.isPersonal() ? QStringLiteral("User-provided private setup")
                        : owned              ? QStringLiteral("Project-provided loading instructions")
                                             : qs(setup.statusLabel())));
    if (const auto scope = setup.validationScope()) {
        // Hyphens become spaces for reading: a scope "disk-boot" is shown as "disk boot".
        facts.push_back(text(QStringLiteral("Yarrow Rozo check: ") + qs(*scope).replace(u'-', u' ')));
    } else {
        facts.push_back(text(QStringLiteral("Not individually tested in Yarrow Rozo.")));
    }
    // All three conditions matter: a single edition has nothing to be grouped with, and an
    // identity status other than "suggested" gets no warning.
    if (release.isArchive() && title.releases().size() >= 2 && title.identityStatus() == "suggested") {
        facts.push_back(text(
            QStringLiteral("Related editions are grouped from Archive names; their contents may differ.")));
    }
    // The modes share one line, as in "Video: a, b"; an empty list adds none.
    if (const auto modes = release.videoModes(); !modes.empty()) {
        QStringList names;
        for (const std::string& mode : modes) {
            names.push_back(qs(mode));
        }
        facts.push_back(text(QStringLiteral("Video: ") + names.join(QStringLiteral(", "))));
    }
    if (const auto note = setup.curationNote()) {
        facts.push_back(text(qs(*note)));
    }
    // Covers every asset, not just the manuals that releaseManualRows picks. A personal file gets
    // no link because it is the user's own; a "candidate" keeps its link and is marked as a
    // suggested match.
    for (const library::SoftwareLibraryAsset& asset : release.assets) {
        ReleaseSource source;
        source.name = qs(asset.name);
        if (asset.matchStatus != "personal") {
            source.link = asset.sourceURL;
        }
        source.credit = qs(asset.credit);
        source.suggestedMatch = asset.matchStatus == "candidate";
        result.sources.push_back(std::move(source));
    }
    // Kept out of the facts list, in a field of its own, and passed on without reformatting.
    result.packageSHA256 = qs(release.packageSHA256);
    return result;
}
