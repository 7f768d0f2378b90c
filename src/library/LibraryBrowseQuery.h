#pragma once

#include "library/LibraryBrowseRow.h"
#include "library/SoftwareLibraryTitle.h"

#include <QLocale>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace library {

class LibrarySearchIndex;

// What the library window lists: a scope, a search text, basic and advanced filters and an
// ordering. `apply` turns the catalog's titles into ordered rows. Everything is a pure function of
// its inputs and may run on any thread.
struct LibraryBrowseQuery {
    enum class Scope { showcase, started, all, favorites, installed, personal, search };
    enum class Sort { title, modified, size };

    Scope scope = Scope::started;
    std::string text;
    std::string category;
    std::string softwareType;
    std::string media;
    std::string system;
    std::string evidence; // "checked", "manual", "notes" or empty
    Sort sort = Sort::title;
    std::string environment;
    std::string processor;
    std::string hardware;
    std::string hardwareUse;
    std::string displayFeature;

    friend bool operator==(const LibraryBrowseQuery&, const LibraryBrowseQuery&) = default;

    static const std::vector<Scope>& allScopes();
    static const std::vector<Sort>& allSorts();
    static std::string rawValue(Scope scope);
    static std::string rawValue(Sort sort);
    static std::optional<Scope> scopeNamed(std::string_view raw);
    static std::optional<Sort> sortNamed(std::string_view raw);

    // JSON object with one member per field; every member is required on decoding (throws
    // LibraryDecodingError).
    std::string encode() const;
    static LibraryBrowseQuery decode(std::string_view jsonText);

    static const std::map<std::string, std::string>& environmentLabels();
    static const std::map<std::string, std::string>& processorLabels();
    static const std::map<std::string, std::string>& hardwareLabels();
    static const std::map<std::string, std::string>& hardwareUseLabels();
    static const std::map<std::string, std::string>& displayLabels();
    // The twelve category names that count as a software type, in order.
    static const std::vector<std::string>& softwareTypeNames();

    // Labels of the active advanced filters: environment, processor, hardware (with its use),
    // display feature.
    std::vector<std::string> additionalFilterLabels() const;

    bool matchesHardware(const SoftwareLibraryRelease& release) const;
    bool matchesDisplay(const SoftwareLibraryRelease& release) const;
    // The search text and every filter (not the scope).
    bool matches(const SoftwareLibraryRelease& release, const std::string& titleName,
                 const std::vector<SoftwareLibraryRelease>& related) const;

    // The filters alone, in order, without the search text.
    bool matchesFilters(const SoftwareLibraryRelease& release,
                        const std::vector<SoftwareLibraryRelease>& related) const;

    static std::string type(const SoftwareLibraryRelease& release,
                            const std::vector<SoftwareLibraryRelease>& related);
    static std::vector<std::string> types(const SoftwareLibraryRelease& release,
                                          const std::vector<SoftwareLibraryRelease>& related);
    static bool matchesCategory(const std::string& category, const SoftwareLibraryRelease& release);
    static bool isGettingStarted(const SoftwareLibraryRelease& release);

    // One row per title with a release that passes the scope and every filter, ordered: personal
    // rows first, then (started scope) Getting Started rank, then (with a category or type filter)
    // curated rows, then the chosen sort, then the title name compared as people sort file names
    // (digit runs by value, letter case ignored) in `locale`, then the id.
    std::vector<LibraryBrowseRow> apply(const std::vector<SoftwareLibraryTitle>& titles,
                                        const std::set<std::string>& favorites,
                                        const std::set<std::string>& installed,
                                        const QLocale& locale = QLocale()) const;
    // The same with the catalog's folded search texts taken from `index` (built once per catalog)
    // instead of being folded again for every release on every query.
    std::vector<LibraryBrowseRow> apply(const std::vector<SoftwareLibraryTitle>& titles,
                                        const std::set<std::string>& favorites,
                                        const std::set<std::string>& installed,
                                        const LibrarySearchIndex& index,
                                        const QLocale& locale = QLocale()) const;
};

} // namespace library
