#include "library/SoftwareLibraryCatalog.h"

#include "library/JsonTextWriter.h"
#include "library/RecordReader.h"

#include <algorithm>

namespace library {

std::vector<SoftwareLibraryRelease> SoftwareLibraryCatalog::releases() const {
    std::vector<SoftwareLibraryRelease> all;
    all.reserve(releaseCount());
    for (const auto& title : titles)
        all.insert(all.end(), title.releases().begin(), title.releases().end());
    return all;
}

std::size_t SoftwareLibraryCatalog::releaseCount() const {
    std::size_t count = 0;
    for (const auto& title : titles)
        count += title.releases().size();
    return count;
}

std::vector<std::string> SoftwareLibraryCatalog::categories() const {
    std::vector<std::string> names;
    for (const auto& title : titles)
        for (const auto& release : title.releases())
            if (!release.ownedGame())
                names.push_back(release.category);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

SoftwareLibraryCatalog SoftwareLibraryCatalog::decode(const LibraryJSON& value, const std::string& path) {
    RecordReader r(value, path);
    SoftwareLibraryCatalog catalog;
    const auto& titles = r.array("titles");
    catalog.titles.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i)
        catalog.titles.push_back(
            SoftwareLibraryTitle::decode(titles[i], r.pathOf("titles") + "[" + std::to_string(i) + "]"));
    for (const auto& [key, member] : r.object("metadata").object())
        catalog.metadata.emplace(key, RecordReader::textValue(member, r.pathOf("metadata") + "." + key));
    return catalog;
}

SoftwareLibraryCatalog SoftwareLibraryCatalog::decode(std::string_view jsonText) {
    return decode(LibraryJSON::parse(jsonText));
}

void SoftwareLibraryCatalog::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.key("titles");
    w.beginArray();
    for (const auto& title : titles)
        title.encode(w);
    w.endArray();
    w.key("metadata");
    w.beginObject();
    for (const auto& [key, value] : metadata)
        w.member(key, value);
    w.endObject();
    w.endObject();
}

std::string SoftwareLibraryCatalog::encode() const {
    JsonTextWriter writer;
    encode(writer);
    return writer.result();
}

} // namespace library
