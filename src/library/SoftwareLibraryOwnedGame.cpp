/*
 * Decodes the JSON metadata of a project-owned game into a SoftwareLibraryOwnedGame and refuses
 * whatever breaks its rules. parse() is the entry: it checks browse data and identity, then source
 * and links, then the disks, and only then the first-play recipe, which is compared with the disks
 * just read. Broken rules end in fail(), and later lines read values without testing them again,
 * so the checks must stay ahead of those reads. Schema 1 describes one disk, schema 2 one to four,
 * and both end up in the same ordered list. matchesMembers() later compares a member list with
 * that list and answers with a bool instead of failing.
 */
#include "library/SoftwareLibraryOwnedGame.h"

#include "library/OwnedGameRules.h"

#include <QString>

#include <algorithm>
#include <set>

namespace library {

using namespace owned_rules;

namespace {

bool isMemorySize(std::int64_t kib) {
    return kib == 128 || kib == 512 || kib == 2048 || kib == 8192;
}

bool contains(std::initializer_list<const char*> values, const std::string& value) {
    return std::any_of(values.begin(), values.end(), [&](const char* v) { return value == v; });
}

// An explicit JSON null counts as not given, so optional members may be written as null.
bool present(const LibraryJSON& value) {
    return !value.isNull();
}

// "yarrowplus." followed by runs of lower-case letters and digits joined by single hyphens.
bool validGameIdentity(const std::string& id) {
    static const std::string prefix = "yarrowplus.";
    // The size test refuses the bare prefix with nothing after it.
    if (id.compare(0, prefix.size(), prefix) != 0 || id.size() == prefix.size())
        return false;
    // True while the last character read was a letter or digit. A hyphen is accepted only then and
    // resets it, so "yarrowplus.star-2" passes, while "yarrowplus.-a", "yarrowplus.a--b" and
    // "yarrowplus.a-" fail, the last one through the final return.
    bool runStarted = false;
    for (std::size_t i = prefix.size(); i < id.size(); ++i) {
        const char c = id[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            runStarted = true;
        } else if (c == '-' && runStarted) {
            runStarted = false;
        } else {
            return false;
        }
    }
    return runStarted;
}

// Takes the whole metadata object and not just its "source" member, because "library_sources" sits
// beside "source" at the top level.
SoftwareLibraryOwnedGame::Source parseSource(const LibraryJSON& v, const std::string& host) {
    const LibraryJSON& s = v["source"];
    SoftwareLibraryOwnedGame::Source source;
    source.projectDirectory = relative(s["project_directory"], "project directory");
    source.configurationFile = relative(s["configuration_file"], "project configuration");
    source.entrySource = relative(s["entry_source"], "entry source");
    const LibraryJSON& licenses = s["license_files"];
    const QString entry = QString::fromStdString(source.entrySource).toLower();
    // The configuration file must lie directly in the project directory: "games/star" requires
    // "games/star/yarrowplus-project.json". The entry name was lower-cased for this test, so
    // "MAIN.C" passes too. One to 32 licenses are required.
    if (source.configurationFile != source.projectDirectory + "/yarrowplus-project.json" ||
        !entry.endsWith(QLatin1String(".c")) || !licenses.isArray() || licenses.array().empty() ||
        licenses.array().size() > 32)
        fail("explicit project entry/configuration/licenses required");
    // Duplicates are found by exact spelling, so "LICENSE" and "license" count as two paths,
    // unlike the disk paths in parse(), which ignore case.
    std::set<std::string> seenLicenses;
    for (const auto& element : licenses.array()) {
        std::string path = text(element, "license path");
        if (!SoftwareLibraryOwnedGame::validRelativePath(path))
            fail("unsafe license path");
        if (!seenLicenses.insert(path).second)
            fail("duplicate license path");
        source.licenseFiles.push_back(std::move(path));
    }
    const LibraryJSON& companions = s["companion_packages"];
    if (present(companions)) {
        if (!companions.isArray() || companions.array().size() > 8)
            fail("invalid related source packages");
        // Two related packages may not share a URL, even if the rest of their description differs.
        std::set<QUrl> seenURLs;
        for (const auto& element : companions.array()) {
            auto file = hosted(element, sourceKind, "related source", host);
            if (!seenURLs.insert(file.url).second)
                fail("duplicate related source package");
            source.companionPackages.push_back(std::move(file));
        }
    }
    const LibraryJSON& librarySources = v["library_sources"];
    if (present(librarySources)) {
        auto file = hosted(librarySources, sourceKind, "corresponding library source", host);
        // The library source joins the related packages. If its URL is already listed, the two
        // entries must be equal and it is not added twice; otherwise it is appended, so a full
        // list of 8 can grow to 9.
        auto same = std::find_if(source.companionPackages.begin(), source.companionPackages.end(),
                                 [&](const auto& companion) { return companion.url == file.url; });
        if (same == source.companionPackages.end())
            source.companionPackages.push_back(std::move(file));
        else if (!(*same == file))
            fail("conflicting related source identity");
    }
    const LibraryJSON& build = s["build_configuration"];
    if (present(build))
        source.buildConfiguration = text(build, "source build configuration");
    source.package = hosted(s["package"], sourceKind, "source", host);
    return source;
}

// The vetted first-play recipe: profile, memory, processor, selected members, command, mode,
// disk digests, publication status and verification scope.
void checkRecipe(const LibraryJSON& v, int schema, const std::vector<SoftwareLibraryOwnedGame::Disk>& disks) {
    const LibraryJSON& setup = v["setup"];
    const LibraryJSON& configuration = setup["configuration"];
    // Has to leave the function through fail(): the lines below dereference the memory size,
    // processor, status and scope without another test.
    auto failRecipe = [] { fail("invalid vetted first-Play recipe"); };
    if (configuration["profile"].string() != "disk-basic")
        failRecipe();
    auto ram = configuration["ram_kib"].integer();
    if (!ram || !isMemorySize(*ram))
        failRecipe();
    auto processor = configuration["processor"].string();
    if (!processor || !contains({"6809", "6309"}, *processor))
        failRecipe();
    const LibraryJSON& members = setup["selected_members"];
    if (!members.isArray() || members.array().size() != disks.size())
        failRecipe();
    // Members are matched by position: entry 0 must carry the first disk's path and the target
    // "disk0", entry 1 the second path and "disk1". Exactly two keys are allowed, so an additional
    // one is refused.
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const LibraryJSON& member = members.array()[i];
        if (member.object().size() != 2 || member["path"].string() != disks[i].path ||
            member["target"].string() != "disk" + std::to_string(i))
            failRecipe();
    }
    // The carriage return belongs to the command; "DOS" without it is refused.
    if (setup["command"].string() != "DOS\r")
        failRecipe();
    if (v["first_play"]["mode"].string() != "cold-restart-dos")
        failRecipe();
    const LibraryJSON& validation = setup["validation"];
    // Schema 1 holds a single digest and reads the first disk, so the list must not be empty;
    // parse() has put one disk there by now. Schema 2 holds one digest per disk, in disk order.
    if (schema == 1) {
        if (validation["disk_sha256"].string() != disks.front().sha256)
            failRecipe();
    } else {
        const LibraryJSON& digests = validation["disk_sha256s"];
        if (!digests.isArray() || digests.array().size() != disks.size())
            failRecipe();
        for (std::size_t i = 0; i < disks.size(); ++i)
            if (digests.array()[i].string() != disks[i].sha256)
                failRecipe();
    }
    auto status = v["publication_status"].string();
    if (!status || !contains({"fixture-only", "pending-review", "approved"}, *status))
        failRecipe();
    auto scope = validation["scope"].string();
    if (!scope || !contains({"fixture-only", "runtime-verified"}, *scope))
        failRecipe();
    // This works in one direction only: an approved entry must be runtime-verified, but a
    // runtime-verified one may still be pending review.
    if (*status == "approved" && *scope != "runtime-verified")
        failRecipe();
}

} // namespace

// The spellings the metadata must use, compared exactly, including case.
const std::set<std::string>& SoftwareLibraryOwnedGame::categoryNames() {
    static const std::set<std::string> names = {
        "Applications", "Games",     "Music", "Educational", "Demos",    "Utilities",
        "Programming",  "Magazines", "Books", "Pictures",    "Hardware", "Operating Systems",
        "Blank Media",  "Other"};
    return names;
}

// Changes the label alone. The metadata keeps "Educational"; "Education" is not in categoryNames()
// and would be refused there.
std::string SoftwareLibraryOwnedGame::categoryLabel(const std::string& name) {
    return name == "Educational" ? "Education" : name;
}

// Judges the text alone and does not touch the file system. The 1024 limit counts bytes, not
// characters.
bool SoftwareLibraryOwnedGame::validRelativePath(const std::string& path) {
    if (path.empty() || path.size() > 1024)
        return false;
    // Backslashes and colons can act as separators or drive marks on Windows, and the split below
    // knows only "/".
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos)
        return false;
    std::size_t components = 0;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const std::string component =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty components cover three cases at once: "/a", "a/" and "a//b" all fail here. The
        // count is raised before it is compared, so 32 components pass and the 33rd fails.
        if (++components > 32 || component.empty() || component == "." || component == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const QString text = QString::fromStdString(path);
    // Only composed (NFC) text is accepted, so an accented letter written as a base letter plus a
    // combining mark is refused and a name has one spelling.
    if (text.normalized(QString::NormalizationForm_C) != text)
        return false;
    return !hasControlScalar(path);
}

// With `optional` set, categories and flags may be missing, but a primary category without a
// category list still fails. Without it, all of them are required.
void SoftwareLibraryOwnedGame::validateBrowseMetadata(const LibraryJSON& object, bool optional) {
    const LibraryJSON& categories = object["browse_categories"];
    const bool skipCategories = optional && categories.isNull();
    if (skipCategories) {
        if (present(object["primary_browse_category"]))
            fail("primary category has no memberships");
    } else {
        if (!categories.isArray())
            fail("invalid browse categories");
        const auto& elements = categories.array();
        if (elements.empty() || elements.size() > 8)
            fail("invalid browse categories");
        std::set<std::string> seen;
        for (const auto& element : elements) {
            const std::string* name = element.stringPointer();
            // The set refuses repeats and then serves the check below that the primary category is
            // one of those listed.
            if (!name || !categoryNames().count(*name) || !seen.insert(*name).second)
                fail("invalid browse categories");
        }
        const std::string* primary = object["primary_browse_category"].stringPointer();
        if (!primary || !seen.count(*primary))
            fail("invalid browse categories");
    }
    for (const char* key : {"category_featured", "getting_started"}) {
        const LibraryJSON& member = object[key];
        if (optional && member.isNull())
            continue;
        if (!member.isBool())
            fail(std::string("invalid ") + key);
    }
}

// A JSON null means there is no such metadata and gives an empty result; anything else must be
// valid in full or it fails.
std::optional<SoftwareLibraryOwnedGame> SoftwareLibraryOwnedGame::parse(const LibraryJSON& v,
                                                                        const std::string& host) {
    if (v.isNull())
        return std::nullopt;
    if (!v.isObject())
        fail("unsupported metadata");
    const auto schemaValue = v["schema_version"].integer();
    if (!schemaValue || (*schemaValue != 1 && *schemaValue != 2) ||
        v["provenance"]["kind"].string() != "project-owned" ||
        v["provenance"]["collection"].string() != "yarrowplus-exclusive")
        fail("unsupported metadata");
    const int schema = static_cast<int>(*schemaValue);

    // Passing false makes the category list, the primary category and both flags mandatory. The
    // plain dereferences of these values further down depend on it.
    validateBrowseMetadata(v, false);

    SoftwareLibraryOwnedGame game;
    game.gameID = text(v["id"], "game ID");
    game.releaseID = text(v["release_id"], "release ID");
    if (!validGameIdentity(game.gameID) || game.releaseID.size() > 160)
        fail("invalid stable identity");

    const LibraryJSON& links = v["links"];
    // Only schema 2 may leave out the source, and then it may not name a repository or library
    // sources either. Schema 1 always goes through parseSource().
    if (schema == 2 && !present(v["source"])) {
        if (present(links["source_repository"]) || present(v["library_sources"]))
            fail("source links require a reviewed source package");
    } else {
        game.source = parseSource(v, host);
        game.sourceRepositoryURL = web(links["source_repository"], "source repository");
    }

    game.onlineManualURL = web(links["manual_online"], "online manual");
    // The host is taken from the link as written, not from the parsed URL, and must equal the
    // expected one exactly. The path is compared in decoded form.
    if (writtenHost(*links["manual_online"].stringPointer()) != host ||
        !game.onlineManualURL.path(QUrl::FullyDecoded).startsWith(QLatin1String("/games/")))
        fail("unapproved online manual");

    // Pointers into `v` bring both schemas to one form, so a single loop reads one disk or
    // several. Nothing is copied, and `v` outlives them.
    std::vector<const LibraryJSON*> diskValues;
    if (schema == 1) {
        diskValues.push_back(&v["disk"]);
    } else {
        const LibraryJSON& disks = v["disks"];
        // Schema 2 also refuses a "disk" member beside "disks", which would leave two descriptions
        // of the disks.
        if (present(v["disk"]) || !disks.isArray() || disks.array().empty() || disks.array().size() > 4)
            fail("one to four ordered disks are required");
        for (const auto& disk : disks.array())
            diskValues.push_back(&disk);
    }
    std::set<QString> seenPaths;
    for (const LibraryJSON* diskValue : diskValues) {
        Disk disk;
        disk.path = relative((*diskValue)["path"], "disk member");
        const Fingerprint identity = fingerprint(*diskValue, diskMaximum, "disk");
        disk.sha256 = identity.sha256;
        disk.byteSize = identity.byteSize;
        const QString path = QString::fromStdString(disk.path);
        if (!path.toLower().endsWith(QLatin1String(".dsk")))
            fail("invalid disk member extension");
        game.disks.push_back(std::move(disk));
    }
    // Paths are compared decomposed and in lower case, so "Side1.DSK" and "side1.dsk" are
    // duplicates. The stored paths keep their spelling.
    for (const auto& disk : game.disks)
        if (!seenPaths
                 .insert(QString::fromStdString(disk.path).normalized(QString::NormalizationForm_D).toLower())
                 .second)
            fail("duplicate disk member");

    // Must follow the disk loop, since the recipe is held against the paths and digests collected
    // there.
    checkRecipe(v, schema, game.disks);

    game.gettingStarted = *v["getting_started"].boolean();
    // Rank and sound devices are read for schema 2 only; in schema 1 they are ignored and not
    // refused.
    if (schema == 2) {
        const LibraryJSON& rank = v["getting_started_rank"];
        if (present(rank)) {
            auto value = rank.integer();
            // A rank from 1 to 10,000 is valid only on a game marked as getting started, so that
            // flag has to be read first.
            if (!value || *value < 1 || *value > 10'000 || !game.gettingStarted)
                fail("invalid Getting Started rank");
            game.gettingStartedRank = value;
        }
        const LibraryJSON& devices = v["setup"]["configuration"]["resident_sound_devices"];
        if (present(devices)) {
            if (!devices.isArray() || devices.array().size() > 2)
                fail("invalid resident sound device");
            for (const auto& device : devices.array()) {
                const std::string* name = device.stringPointer();
                // Each name may appear once; with two known names, the limit of two entries fits
                // exactly.
                if (!name || !contains({"orchestra90", "speech-sound"}, *name) ||
                    std::find(game.residentSoundDevices.begin(), game.residentSoundDevices.end(), *name) !=
                        game.residentSoundDevices.end())
                    fail("invalid resident sound device");
                game.residentSoundDevices.push_back(*name);
            }
        }
    }

    const LibraryJSON& manual = links["manual_pdf"];
    // Schema 1 always sends the manual through hosted(), while schema 2 may leave it out.
    if (schema == 1 || present(manual))
        game.manualPDF = hosted(manual, manualKind, "manual", host);

    if (schema == 2 && present(v["artwork"])) {
        const LibraryJSON& artwork = v["artwork"];
        if (!artwork.isObject())
            fail("invalid artwork descriptors");
        // All roles are checked before the first file. The results of hosted() are then dropped:
        // the call is made for its checks, and no artwork is kept in `game`.
        for (const auto& [role, file] : artwork.object())
            if (role != "cover" && role != "hero")
                fail("invalid artwork descriptors");
        for (const auto& [role, file] : artwork.object())
            hosted(file, artworkKind, "artwork", host);
    }

    const LibraryJSON& provenance = v["provenance"];
    game.author = text(provenance["author"], "author");
    game.license = text(provenance["license"], "license");
    game.projectURL = web(provenance["project_url"], "project link");

    game.categoryFeatured = *v["category_featured"].boolean();
    game.browseCategories = v["browse_categories"].strings();
    game.primaryBrowseCategory = *v["primary_browse_category"].string();
    // Metadata that is still pending review parses normally but leaves this false; it takes both
    // approval and runtime verification.
    game.firstPlayColdDOS = v["publication_status"].string() == "approved" &&
                            v["setup"]["validation"]["scope"].string() == "runtime-verified";
    game.package = hosted(v["disk_package"], diskPackageKind, "disk package", host);
    // Memory size and processor can be dereferenced because checkRecipe() has already refused
    // missing or unknown values.
    game.ramKiB = *v["setup"]["configuration"]["ram_kib"].integer();
    game.processor = *v["setup"]["configuration"]["processor"].string();
    game.configuration = v["setup"]["configuration"];
    return game;
}

// Order counts: with two disks, the same entries swapped give false. Unlike checkRecipe(), it
// tolerates additional keys in an entry.
bool SoftwareLibraryOwnedGame::matchesMembers(const LibraryJSON& selectedMembers) const {
    if (!selectedMembers.isArray() || selectedMembers.array().size() != disks.size())
        return false;
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const LibraryJSON& member = selectedMembers.array()[i];
        if (!member.isObject() || member["path"].string() != disks[i].path ||
            member["target"].string() != "disk" + std::to_string(i))
            return false;
        // Digest and size are compared only if given, so an entry with just path and target still
        // matches.
        const LibraryJSON& sha256 = member["sha256"];
        if (present(sha256) && sha256.string() != disks[i].sha256)
            return false;
        const LibraryJSON& byteSize = member["byte_size"];
        if (present(byteSize) && byteSize.integer() != disks[i].byteSize)
            return false;
    }
    return true;
}

} // namespace library
