// A browse query over 10,000 generated titles (30,000 releases): a search text with a category
// filter, a search alone (each also with the per-catalog search index), and the whole catalog by name. Prints
// the median of nine runs.
#include "library/LibraryBrowseQuery.h"
#include "library/LibraryCategory.h"
#include "library/LibrarySearchIndex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace library;

namespace {

// A title's number picks its two words: the last digit the first word, the tens digit the second.
// Title 10 is "Pinball Spectral 10", and that pair in that order returns every 100 titles, 100
// times in 10,000.
const char* words[] = {"Pinball", "Spectral", "Castle", "Café",  "Dungeon",
                       "Space",   "Raider",   "Quest",  "Music", "Zone"};
const char* categories[] = {"Games/Arcade", "Games/Adventure", "Music/Players", "Utilities/Disk",
                            "Applications/Office"};
const char* media[] = {"disk", "cassette", "cartridge"};

// Builds the records directly instead of decoding a catalog text; only metadata and configuration
// go through the JSON parser. Everything derives from the title and release numbers, so each start
// of the program queries the same data.
std::vector<SoftwareLibraryTitle> generatedTitles(int count) {
    std::vector<SoftwareLibraryTitle> titles;
    titles.reserve(count);
    for (int t = 0; t < count; ++t) {
        const std::string id = "archive.t" + std::to_string(t);
        const std::string name =
            std::string(words[t % 10]) + " " + words[(t / 10) % 10] + " " + std::to_string(t);
        std::vector<SoftwareLibraryRelease> releases;
        for (int r = 0; r < 3; ++r) {
            SoftwareLibraryRelease release;
            release.id = id + ".r" + std::to_string(r);
            release.titleID = id;
            release.name = name + " (" + media[r] + ")";
            // Shifts by one per release, so a title spans three neighbouring categories. Title 10
            // gets Arcade, Adventure and Players, while titles with t % 5 == 2 have no Games
            // release.
            release.category = categories[(t + r) % 5];
            release.mediaType = media[r];
            // Gives every release its own size: title 0 has 1000 to 1002, title 1 starts at 1003.
            release.byteSize = 1000 + t * 3 + r;
            release.modifiedAt = "19" + std::to_string(80 + t % 20) + "-01-01";
            release.metadata = LibraryJSON::parse(
                R"({"publisher":"Sundog","year":1984,"system":"coco3","video_modes":["SG-8","PMODE 4"],)"
                R"("media_tags":["arcade"],"getting_started":)" +
                std::string(t % 9 == 0 ? "true" : "false") + "}");
            release.setup.configuration = LibraryJSON::parse(
                R"({"browse_environment":"disk-basic","hardware_support":{"joystick":"optional"},)"
                R"("compatibility_notes":["Needs 64K"]})");
            releases.push_back(std::move(release));
        }
        titles.emplace_back(id, name, "suggested", std::move(releases));
    }
    return titles;
}

// Times the work nine times and returns the fifth of the sorted times. The work's count goes out
// through rows, overwritten by each run, which also gives the result a use. The callers' lambdas
// return only a size, so freeing the query's result falls inside the measured time.
template <typename Work> double medianMilliseconds(Work work, std::size_t& rows) {
    std::vector<double> times;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        rows = work();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto titles = generatedTitles(10'000);
    // Named explicitly so that the queries do not depend on the language settings of the machine.
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    std::size_t rows = 0;

    LibraryBrowseQuery filtered;
    filtered.scope = LibraryBrowseQuery::Scope::search;
    filtered.text = "pinball spectral";
    filtered.category = "Games";
    // Kept apart from the printf because the call also fills rows; as a printf argument it could
    // be evaluated after rows had been read.
    double ms = medianMilliseconds([&] { return filtered.apply(titles, {}, {}, locale).size(); }, rows);
    std::printf("search \"pinball spectral\" + category Games: %.1f ms (%zu rows)\n", ms, rows);

    LibraryBrowseQuery search;
    search.scope = LibraryBrowseQuery::Scope::search;
    // Typed without the accent, while the titles hold "Café" as first or second word, in 1,900 of
    // the 10,000 names.
    search.text = "cafe";
    ms = medianMilliseconds([&] { return search.apply(titles, {}, {}, locale).size(); }, rows);
    std::printf("search \"cafe\" (diacritics folded): %.1f ms (%zu rows)\n", ms, rows);

    // The model folds the search texts once per catalog and hands the index to every query.
    const auto indexStart = std::chrono::steady_clock::now();
    // Built from the same titles that the indexed queries below receive. This is a single
    // measurement, not a median, and its cost is not part of their times.
    const LibrarySearchIndex index(titles);
    std::printf(
        "search index, built once per catalog: %.1f ms\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - indexStart).count());
    // Runs the same query object as before, so its row count can be compared with the line printed
    // without the index.
    ms = medianMilliseconds([&] { return filtered.apply(titles, {}, {}, index, locale).size(); }, rows);
    std::printf("search \"pinball spectral\" + category Games, indexed: %.1f ms (%zu rows)\n", ms, rows);
    ms = medianMilliseconds([&] { return search.apply(titles, {}, {}, index, locale).size(); }, rows);
    std::printf("search \"cafe\", indexed: %.1f ms (%zu rows)\n", ms, rows);

    LibraryBrowseQuery all;
    all.scope = LibraryBrowseQuery::Scope::all;
    ms = medianMilliseconds([&] { return all.apply(titles, {}, {}, locale).size(); }, rows);
    std::printf("all titles by name: %.1f ms (%zu rows)\n", ms, rows);

    // Five paths with four different first segments, since two start with Games. Here rows
    // receives the number of top-level nodes, and the tiny input is why the time is printed with
    // three decimals.
    std::vector<std::string> paths(std::begin(categories), std::end(categories));
    ms = medianMilliseconds([&] { return LibraryCategory::tree(paths, "").size(); }, rows);
    std::printf("category tree: %.3f ms (%zu top-level nodes)\n", ms, rows);
}
