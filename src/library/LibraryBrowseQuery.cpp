/*
 * Decides whether a single release passes a query's filters, and converts the query to and from
 * JSON. matchesFilters joins the separate checks, taking help from types, matchesCategory,
 * matchesHardware and matchesDisplay, and matches adds the text search after it. In a filter field
 * an empty string means the filter is off. Scope and sort travel as the strings of rawValue, which
 * scopeNamed and sortNamed search for on the way back. The tables are function-local statics,
 * built on first use and only read afterwards.
 */
#include "library/LibraryBrowseQuery.h"

#include "library/JsonTextWriter.h"
#include "library/LibraryDecodingError.h"
#include "library/LibrarySearchText.h"
#include "library/RecordReader.h"

#include <algorithm>

namespace library {

namespace {

// substr cuts the count to what is there, so a text shorter than the prefix simply compares
// unequal and nothing is read past its end.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// Splits at slashes and drops empty parts: "Games//Arcade/" gives "Games" and "Arcade", and an
// empty path gives nothing. The parts are views into the caller's text, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        // Steps over the slash. On the last part end equals path.size(), so start becomes one
        // larger and the loop stops.
        start = end + 1;
    }
    return parts;
}

// The software type a release's category path gives, if any.
std::optional<std::string> categoryType(const SoftwareLibraryRelease& release) {
    // Each rule scans the whole path before the next one is tried, so an exact type name anywhere
    // beats the OS-9 prefixes: "OS-9 L2/Games" gives "Games". Within a rule the leftmost component
    // wins, so "Demos/Games" gives "Demos".
    const auto parts = components(release.category);
    for (const auto part : parts)
        for (const auto& name : LibraryBrowseQuery::softwareTypeNames())
            if (part == name)
                return name;
    for (const auto part : parts)
        if (startsWith(part, "NitrOS-9") || startsWith(part, "OS-9 L2"))
            return std::string("Operating Systems");
    for (const auto part : parts)
        if (part == "Blank disks" || part == "Empty Hard Disk")
            return std::string("Blank Media");
    return std::nullopt;
}

// Returns a copy, so a caller may extend the label without touching the shared table.
std::optional<std::string> labelOf(const std::map<std::string, std::string>& table,
                                   const std::string& value) {
    auto found = table.find(value);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

} // namespace

// scopeNamed searches this list, so a scope left out of it could be encoded but not decoded again.
const std::vector<LibraryBrowseQuery::Scope>& LibraryBrowseQuery::allScopes() {
    static const std::vector<Scope> scopes = {Scope::showcase,  Scope::started,   Scope::all,
                                              Scope::favorites, Scope::installed, Scope::personal,
                                              Scope::search};
    return scopes;
}

const std::vector<LibraryBrowseQuery::Sort>& LibraryBrowseQuery::allSorts() {
    static const std::vector<Sort> sorts = {Sort::title, Sort::modified, Sort::size};
    return sorts;
}

// These strings are what encode stores. Changing one makes decode reject queries that were saved
// with the old spelling.
std::string LibraryBrowseQuery::rawValue(Scope scope) {
    switch (scope) {
    case Scope::showcase:
        return "showcase";
    case Scope::started:
        return "started";
    case Scope::all:
        return "all";
    case Scope::favorites:
        return "favorites";
    case Scope::installed:
        return "installed";
    case Scope::personal:
        return "personal";
    case Scope::search:
        return "search";
    }
    // Reached only for a value that is no enumerator. Without a default label in the switch,
    // compilers can warn when a new scope has no case.
    return {};
}

// The strings read like captions but are also the stored form of the sort, so rewording one has
// the same effect on saved queries as renaming a scope.
std::string LibraryBrowseQuery::rawValue(Sort sort) {
    switch (sort) {
    case Sort::title:
        return "Title";
    case Sort::modified:
        return "Last Modified";
    case Sort::size:
        return "Download Size";
    }
    return {};
}

// Inverts rawValue by trying each listed scope, which keeps the spellings in one place. The
// comparison is exact, so "Showcase" with a capital finds nothing.
std::optional<LibraryBrowseQuery::Scope> LibraryBrowseQuery::scopeNamed(std::string_view raw) {
    for (Scope scope : allScopes())
        if (rawValue(scope) == raw)
            return scope;
    return std::nullopt;
}

std::optional<LibraryBrowseQuery::Sort> LibraryBrowseQuery::sortNamed(std::string_view raw) {
    for (Sort sort : allSorts())
        if (rawValue(sort) == raw)
            return sort;
    return std::nullopt;
}

// The member names must stay the same as those decode asks for, and a new field has to be added to
// both.
std::string LibraryBrowseQuery::encode() const {
    JsonTextWriter w;
    w.beginObject();
    w.member("scope", rawValue(scope));
    w.member("text", text);
    w.member("category", category);
    w.member("softwareType", softwareType);
    w.member("media", media);
    w.member("system", system);
    w.member("evidence", evidence);
    w.member("sort", rawValue(sort));
    w.member("environment", environment);
    w.member("processor", processor);
    w.member("hardware", hardware);
    w.member("hardwareUse", hardwareUse);
    w.member("displayFeature", displayFeature);
    w.endObject();
    return w.result();
}

LibraryBrowseQuery LibraryBrowseQuery::decode(std::string_view jsonText) {
    const LibraryJSON value = LibraryJSON::parse(jsonText);
    RecordReader r(value, "");
    LibraryBrowseQuery query;
    auto scope = scopeNamed(r.text("scope"));
    // An unknown name stops the decoding instead of leaving the default scope in place, so a
    // damaged query is not silently turned into a different one.
    if (!scope)
        throw LibraryDecodingError("scope", "unknown scope");
    query.scope = *scope;
    query.text = r.text("text");
    query.category = r.text("category");
    query.softwareType = r.text("softwareType");
    query.media = r.text("media");
    query.system = r.text("system");
    query.evidence = r.text("evidence");
    auto sort = sortNamed(r.text("sort"));
    if (!sort)
        throw LibraryDecodingError("sort", "unknown sort");
    query.sort = *sort;
    query.environment = r.text("environment");
    query.processor = r.text("processor");
    query.hardware = r.text("hardware");
    query.hardwareUse = r.text("hardwareUse");
    query.displayFeature = r.text("displayFeature");
    return query;
}

// The keys are the values the environment filter compares with a release; only the labels are
// display text.
const std::map<std::string, std::string>& LibraryBrowseQuery::environmentLabels() {
    static const std::map<std::string, std::string> labels = {{"basic", "BASIC"},
                                                              {"disk-basic", "Disk BASIC"},
                                                              {"os9", "OS-9 / NitrOS-9"},
                                                              {"unknown", "Environment unspecified"}};
    return labels;
}

const std::map<std::string, std::string>& LibraryBrowseQuery::processorLabels() {
    static const std::map<std::string, std::string> labels = {
        {"6309", "Requires Hitachi 6309"},
        {"either", "Supports 6809 and 6309"},
        {"unknown", "Processor requirement unspecified"}};
    return labels;
}

const std::map<std::string, std::string>& LibraryBrowseQuery::hardwareLabels() {
    static const std::map<std::string, std::string> labels = {
        {"speech-sound", "Speech/Sound"}, {"orchestra90", "Orchestra-90"}, {"joystick", "Joystick"}};
    return labels;
}

const std::map<std::string, std::string>& LibraryBrowseQuery::hardwareUseLabels() {
    static const std::map<std::string, std::string> labels = {
        {"required", "Required"}, {"optional", "Optional"}, {"unspecified", "Requirement unspecified"}};
    return labels;
}

// The map iterates by key in byte order, not as written here: "SG-12", "SG-24", "SG-8", then
// "semigraphics".
const std::map<std::string, std::string>& LibraryBrowseQuery::displayLabels() {
    static const std::map<std::string, std::string> labels = {{"semigraphics", "Semigraphics"},
                                                              {"SG-8", "Semigraphics-8"},
                                                              {"SG-12", "Semigraphics-12"},
                                                              {"SG-24", "Semigraphics-24"}};
    return labels;
}

// categoryType compares path components with these names exactly, so a changed spelling here also
// changes which releases get a type from their path.
const std::vector<std::string>& LibraryBrowseQuery::softwareTypeNames() {
    static const std::vector<std::string> names = {
        "Applications", "Games",     "Music", "Educational", "Demos",    "Utilities",
        "Programming",  "Magazines", "Books", "Pictures",    "Hardware", "Operating Systems"};
    return names;
}

// With environment "os9", hardware "joystick" and hardwareUse "required", the result is "OS-9 /
// NitrOS-9" followed by "Joystick", a dash and "Required". A value without a table entry adds no
// label.
std::vector<std::string> LibraryBrowseQuery::additionalFilterLabels() const {
    std::vector<std::string> labels;
    if (auto label = labelOf(environmentLabels(), environment))
        labels.push_back(*label);
    if (auto label = labelOf(processorLabels(), processor))
        labels.push_back(*label);
    if (auto label = labelOf(hardwareLabels(), hardware)) {
        // The use is shown only as part of a hardware label, just as matchesHardware ignores it
        // while no hardware is chosen. A use missing from the table appears as its raw value.
        if (!hardwareUse.empty())
            *label += " \u2014 " + labelOf(hardwareUseLabels(), hardwareUse).value_or(hardwareUse);
        labels.push_back(*label);
    }
    if (auto label = labelOf(displayLabels(), displayFeature))
        labels.push_back(*label);
    return labels;
}

// The release's support maps a hardware key to its use. If it holds "joystick" as "optional", the
// filter "joystick" passes alone or with use "optional", but fails with "required".
bool LibraryBrowseQuery::matchesHardware(const SoftwareLibraryRelease& release) const {
    if (hardware.empty())
        return true;
    const auto support = release.hardwareSupport();
    auto found = support.find(hardware);
    if (found == support.end())
        return false;
    return hardwareUse.empty() || found->second == hardwareUse;
}

bool LibraryBrowseQuery::matchesDisplay(const SoftwareLibraryRelease& release) const {
    if (displayFeature.empty())
        return true;
    const auto modes = release.semigraphicsModes();
    // "semigraphics" stands for any mode at all, while the other values must be listed by the
    // release exactly.
    if (displayFeature == "semigraphics")
        return !modes.empty();
    return contains(modes, displayFeature);
}

// Applies the same tests as the loop in apply, which does not call this method because it can use
// texts folded beforehand. A change to the search rule belongs in both places.
bool LibraryBrowseQuery::matches(const SoftwareLibraryRelease& release, const std::string& titleName,
                                 const std::vector<SoftwareLibraryRelease>& related) const {
    if (!matchesFilters(release, related))
        return false;
    const auto tokens = search_text::tokens(text);
    if (tokens.empty())
        return true;
    return search_text::containsAll(tokens, search_text::folded(titleName),
                                    search_text::folded(release.searchText()));
}

// All active filters must hold for this one release; two releases of a title cannot satisfy them
// between them. The related releases matter only for the software type.
bool LibraryBrowseQuery::matchesFilters(const SoftwareLibraryRelease& release,
                                        const std::vector<SoftwareLibraryRelease>& related) const {
    if (!softwareType.empty() && !contains(types(release, related), softwareType))
        return false;
    if (!matchesCategory(category, release))
        return false;
    if (!media.empty() && release.mediaType != media)
        return false;
    if (!system.empty() && release.system() != system)
        return false;
    if (!environment.empty() && release.environment() != environment)
        return false;
    if (!processor.empty() && release.processorRequirement() != processor)
        return false;
    if (!matchesHardware(release) || !matchesDisplay(release))
        return false;
    if (evidence == "checked" && release.setup.status != "spot-checked")
        return false;
    if (evidence == "manual" && release.setup.status != "manual-setup")
        return false;
    // "notes" accepts a release that has either compatibility notes or configuration requirements,
    // so it fails only when both are empty.
    if (evidence == "notes" && release.setup.compatibilityNotes().empty() &&
        release.setup.configurationRequirements().empty())
        return false;
    return true;
}

// Tries the release's primary browse category, then its own path, then the types of its relatives.
// Relatives without a type are skipped: types "Games", none, "Games" give "Games", whereas "Games"
// and "Music" disagree and give "Other".
std::string LibraryBrowseQuery::type(const SoftwareLibraryRelease& release,
                                     const std::vector<SoftwareLibraryRelease>& related) {
    if (auto primary = release.primaryBrowseCategory())
        return *primary;
    if (auto own = categoryType(release))
        return *own;
    std::optional<std::string> shared;
    for (const auto& other : related) {
        auto otherType = categoryType(other);
        if (!otherType)
            continue;
        if (shared && *shared != *otherType)
            return "Other";
        shared = otherType;
    }
    return shared.value_or("Other");
}

// Never returns an empty list: without browse categories, the single answer of type is used, which
// is "Other" at worst.
std::vector<std::string> LibraryBrowseQuery::types(const SoftwareLibraryRelease& release,
                                                   const std::vector<SoftwareLibraryRelease>& related) {
    auto categories = release.browseCategories();
    if (!categories.empty())
        return categories;
    return {type(release, related)};
}

bool LibraryBrowseQuery::matchesCategory(const std::string& category, const SoftwareLibraryRelease& release) {
    if (category.empty())
        return true;
    // For an owned game its own browse categories decide alone; the path is not consulted.
    if (auto owned = release.ownedGame())
        return contains(owned->browseCategories, category);
    // The filter "Games/Arcade" accepts that path and "Games/Arcade/Maze", but not
    // "Games/Arcade2", because the character after the prefix must be a slash. The size test comes
    // first so that this character exists.
    if (release.category == category ||
        (release.category.size() > category.size() && startsWith(release.category, category) &&
         release.category[category.size()] == '/'))
        return true;
    return contains(release.browseCategories(), category);
}

bool LibraryBrowseQuery::isGettingStarted(const SoftwareLibraryRelease& release) {
    return release.gettingStarted();
}

} // namespace library
