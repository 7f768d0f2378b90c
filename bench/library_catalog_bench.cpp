// Decodes a generated catalog of 10,000 releases (a thousand of them project-owned, two disks
// each) and computes every browse property of every release. Prints the median of five runs.
#include "library/SoftwareLibraryCatalog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Repeats one character 64 times, the length of a SHA-256 digest in hex. The character must itself
// be a hex digit; different ones keep the package, disk, manual and thumbnail hashes apart.
std::string hex(char c) {
    return std::string(64, c);
}

// Builds the JSON of release n in two layers: the owned_game block first, then the release object
// that carries it under metadata. Identity, package hash, package size, configuration and member
// list appear in both layers with the same values, so a change to one copy needs the same change
// in the other.
std::string ownedRelease(int n) {
    const std::string host = "https://downloads.yarrowplus.net";
    const std::string area = host + "/dl/software/RiDoZuzizav/";
    // generatedCatalog builds the same id from the same number for the enclosing title, so the two
    // expressions have to stay alike.
    const std::string id = "yarrowplus.game-" + std::to_string(n);
    const std::string release = "owned-" + std::to_string(n);
    // Spliced in twice, as selected_members in the block and as selectedMembers in the outer
    // setup. Its paths are the ones listed under disks.
    const std::string members =
        R"([{"path":"GAME1.DSK","target":"disk0"},{"path":"GAME2.DSK","target":"disk1"}])";
    // The hashes made from '1' and '2' occur under disks and again in disk_sha256s, in the same
    // order. In these raw literals the \r of the command stays a backslash and a letter, so the
    // JSON parser, not the C++ compiler, turns it into a carriage return. The rank is n % 10000 +
    // 1, which keeps it between 1 and 10000: release 9 gets rank 10.
    const std::string block =
        R"({"schema_version":2,"provenance":{"kind":"project-owned","collection":"yarrowplus-exclusive",)"
        R"("author":"Author )" +
        std::to_string(n) +
        R"(","license":"MIT","project_url":"https://example.org/g"},)"
        R"("id":")" +
        id + R"(","release_id":")" + release +
        R"(","browse_categories":["Games"],)"
        R"("primary_browse_category":"Games","category_featured":false,"getting_started":true,)"
        R"("getting_started_rank":)" +
        std::to_string(n % 10000 + 1) + R"(,"links":{"manual_online":")" + host +
        R"(/games/g","manual_pdf":{"url":")" + area + R"(Documents/Manuals/Exclusives/g.pdf","sha256":")" +
        hex('c') + R"(","byte_size":4096}},"disks":[{"path":"GAME1.DSK","sha256":")" + hex('1') +
        R"(","byte_size":161280},{"path":"GAME2.DSK","sha256":")" + hex('2') +
        R"(","byte_size":161280}],)"
        R"("setup":{"configuration":{"profile":"disk-basic","ram_kib":512,"processor":"6809"},"selected_members":)" +
        members + R"(,"command":"DOS\r","validation":{"disk_sha256s":[")" + hex('1') + R"(",")" + hex('2') +
        R"("],"scope":"runtime-verified"}},"first_play":{"mode":"cold-restart-dos"},"publication_status":"approved",)"
        R"("disk_package":{"url":")" +
        area + R"(Exclusives/g.zip","sha256":")" + hex('e') +
        R"(","byte_size":123456},"game_version":"2024-06-30"})";
    return R"({"id":")" + release + R"(","titleID":")" + id + R"(","name":"Game )" + std::to_string(n) +
           R"(","category":"Games/Exclusives","mediaType":"disk","contentRole":"primary",)"
           R"("sourceURL":"https://example.org/g","packageSHA256":")" +
           hex('e') + R"(","byteSize":123456,"languageStatus":"english","metadata":{"owned_game":)" + block +
           R"(,"owned_publication":{"state":"verified","verified_at":"2024-07-01T09:30:00Z"}},)"
           R"("setup":{"status":"spot-checked","command":"DOS\r","instructions":"Type DOS.","configuration":)"
           R"({"profile":"disk-basic","ram_kib":512,"processor":"6809"},"selectedMembers":)" +
           members +
           R"(,"reasons":[],"validation":{"scope":"runtime-verified"}},"assets":[],"downloadURLs":[]})";
}

// Builds the JSON of a release without an owned_game block. The number n drives the variety: media
// type by n % 5, category by n % 40 and the getting_started flag on multiples of 7. Release 14,
// for example, is an sdc release in Set 14 with the flag set.
std::string archiveRelease(int n, const std::string& titleID) {
    static const char* media[] = {"disk", "cassette", "cartridge", "hard-disk", "sdc"};
    return R"({"id":"rel-)" + std::to_string(n) + R"(","titleID":")" + titleID + R"(","name":"Release )" +
           std::to_string(n) + R"(","category":"Games/Arcade/Set )" + std::to_string(n % 40) +
           R"(","mediaType":")" + media[n % 5] +
           R"(","contentRole":"primary","sourceURL":"https://archive.example.org/details/r)" +
           std::to_string(n) +
           R"(","modifiedAt":"1999-03-02","modifiedPrecision":"day","modifiedTimezone":"unspecified",)"
           R"("packageSHA256":")" +
           hex('3') + R"(","byteSize":)" + std::to_string(1000 + n) +
           R"(,"languageStatus":"english","metadata":{"publisher":"Sundog","year":1984,"system":"coco3",)"
           R"("video_modes":["SG-8","PMODE 4"],"media_tags":["arcade"],"browse_categories":["Games"],)"
           R"("primary_browse_category":"Games","getting_started":)" +
           (n % 7 == 0 ? "true" : "false") +
           R"(},"setup":{"status":"source-ready","instructions":"LOADM","configuration":{"browse_environment":)"
           R"("disk-basic","hardware_support":{"joystick":"optional"},"compatibility_notes":["Needs 64K"]},)"
           R"("selectedMembers":[],"reasons":["matched"],"validation":{}},"assets":[{"id":"a)" +
           std::to_string(n) +
           R"(","name":"Cover","kind":"cover","sourceURL":"https://archive.example.org/a","credit":"Archive",)"
           R"("matchStatus":"matched","matchReason":"name","thumbnailURL":)"
           R"("https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png",)"
           R"("thumbnailSHA256":")" +
           hex('b') +
           R"(","thumbnailByteSize":20000}],)"
           R"("downloadURLs":["https://archive.example.org/download/r.zip"]})";
}

// Titles come in rounds of four: three archive titles with three releases each, then one owned
// title with a single release, ten releases a round. A count of 10,000 therefore gives 4,000
// titles. Owned releases get the numbers ending in 9, so the archive categories Set 9, 19, 29 and
// 39 never occur.
std::string generatedCatalog(int releaseCount) {
    std::string text = R"({"metadata":{"name":"bench"},"titles":[)";
    int made = 0;
    // The loop runs on releases made, not on titles, so a title is opened only while at least one
    // release is still due and none ends up empty.
    for (int title = 0; made < releaseCount; ++title) {
        if (title > 0)
            text += ',';
        const bool owned = title % 4 == 3;
        // Reads made before ownedRelease(made++) below advances it, so the title and its release
        // carry the same number.
        const std::string id =
            owned ? "yarrowplus.game-" + std::to_string(made) : "archive.t" + std::to_string(title);
        text += R"({"id":")" + id + R"(","name":"Title )" + std::to_string(title) +
                R"(","identityStatus":"suggested","releases":[)";
        if (owned) {
            text += ownedRelease(made++);
        } else {
            // The second condition cuts the last title short when the count runs out: with 11
            // releases, the fifth title gets one instead of three.
            for (int i = 0; i < 3 && made < releaseCount; ++i) {
                if (i > 0)
                    text += ',';
                text += archiveRelease(made++, id);
            }
        }
        text += "]}";
    }
    return text + "]}";
}

// Folds the results into one number, with sizes added as they are, flags as 0 or 1 and absent
// optionals as nothing. Returning the sum gives the calls a visible use, so the optimizer cannot
// drop them as dead work.
std::size_t touchProperties(const library::SoftwareLibraryCatalog& catalog) {
    std::size_t sum = catalog.categories().size();
    for (const auto& title : catalog.titles)
        for (const auto& r : title.releases()) {
            sum += r.searchText().size() + r.browseCategories().size() + r.gettingStarted() +
                   r.gettingStartedRank().value_or(0) + r.categoryFeatured() + r.system().size() +
                   r.environment().size() + r.processorRequirement().size() + r.hardwareSupport().size() +
                   r.videoBadges().size() + r.semigraphicsModes().size() + r.isArchive() + r.isPersonal() +
                   r.mediaLabel().size() + (r.primaryManualAsset() ? 1 : 0) + r.editionLabel().size() +
                   r.primaryBrowseCategory().value_or("").size();
        }
    return sum;
}

// Takes its own copy, so sorting leaves the caller's list in run order. The list must not be
// empty; five values give index 2, the true middle, while an even count would give the upper of
// the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    // Generated once, before any clock is read, so building the text is not part of either timing.
    const std::string text = generatedCatalog(10'000);
    std::vector<double> decodeTimes, propertyTimes;
    std::size_t releases = 0, checksum = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Each run decodes into a fresh catalog, which is destroyed at the end of the loop body,
        // after the last clock reading. Freeing it is therefore not counted.
        const auto catalog = library::SoftwareLibraryCatalog::decode(text);
        const auto decoded = std::chrono::steady_clock::now();
        // Adds up over the five runs, so the printed checksum is the total of all runs and not the
        // sum for one catalog.
        checksum += touchProperties(catalog);
        const auto done = std::chrono::steady_clock::now();
        releases = catalog.releaseCount();
        decodeTimes.push_back(std::chrono::duration<double, std::milli>(decoded - start).count());
        propertyTimes.push_back(std::chrono::duration<double, std::milli>(done - decoded).count());
    }
    std::printf("catalog: %zu releases, %.1f MiB of JSON\n", releases, text.size() / 1048576.0);
    std::printf("decode (text to checked records): %.1f ms (median of 5)\n", median(decodeTimes));
    std::printf("every browse property of every release: %.1f ms (median of 5)\n", median(propertyTimes));
    // Adds the two medians, which may come from different runs, so this can differ from the median
    // of the whole runs. Printing the checksum is what keeps the property work observable.
    std::printf("together: %.1f ms  [checksum %zu]\n", median(decodeTimes) + median(propertyTimes), checksum);
}
