/*
 * Converts a release between catalog JSON and the in-memory record. Decoding reads the members
 * through one RecordReader, passes the setup and each asset to their own decoders together with
 * their path, and ends with the presentation checks. Encoding writes the same member names in the
 * same order, so a member added to one side needs its counterpart on the other. The download host
 * is not written, so a later decode has to be given it again or uses the default.
 */
#include "library/SoftwareLibraryRelease.h"

#include "library/JsonTextWriter.h"
#include "library/RecordReader.h"

namespace library {

SoftwareLibraryRelease SoftwareLibraryRelease::decode(const LibraryJSON& value, const std::string& path,
                                                      const std::string& downloadHost) {
    RecordReader r(value, path);
    SoftwareLibraryRelease release;
    // Set before the final validation, which parses the project-owned block against this host.
    release.downloadHost = downloadHost;
    release.id = r.text("id");
    release.titleID = r.text("titleID");
    release.name = r.text("name");
    release.category = r.text("category");
    release.mediaType = r.text("mediaType");
    release.contentRole = r.text("contentRole");
    release.sourceURL = r.url("sourceURL");
    release.modifiedAt = r.optionalText("modifiedAt");
    release.modifiedPrecision = r.optionalText("modifiedPrecision");
    release.modifiedTimezone = r.optionalText("modifiedTimezone");
    release.packageSHA256 = r.text("packageSHA256");
    release.byteSize = r.int64("byteSize");
    release.languageStatus = r.text("languageStatus");
    release.metadata = r.any("metadata");
    release.setup = SoftwareLibrarySetup::decode(r.any("setup"), r.pathOf("setup"));
    const auto& assets = r.array("assets");
    release.assets.reserve(assets.size());
    // The index becomes part of the path, so the third asset is decoded under the assets path
    // followed by "[2]".
    for (std::size_t i = 0; i < assets.size(); ++i)
        release.assets.push_back(
            SoftwareLibraryAsset::decode(assets[i], r.pathOf("assets") + "[" + std::to_string(i) + "]"));
    const auto& urls = r.array("downloadURLs");
    release.downloadURLs.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i)
        release.downloadURLs.push_back(
            RecordReader::urlValue(urls[i], r.pathOf("downloadURLs") + "[" + std::to_string(i) + "]"));
    // Has to stay last: it compares the metadata with the ids, media type, package digest, size
    // and setup filled in above.
    release.validatePresentationMetadata();
    return release;
}

void SoftwareLibraryRelease::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.member("id", id);
    w.member("titleID", titleID);
    w.member("name", name);
    w.member("category", category);
    w.member("mediaType", mediaType);
    w.member("contentRole", contentRole);
    w.member("sourceURL", sourceURL);
    w.member("modifiedAt", modifiedAt);
    w.member("modifiedPrecision", modifiedPrecision);
    w.member("modifiedTimezone", modifiedTimezone);
    w.member("packageSHA256", packageSHA256);
    w.member("byteSize", byteSize);
    w.member("languageStatus", languageStatus);
    w.member("metadata", metadata);
    // The key is written here and the setup writes only its value, so the two calls belong
    // together.
    w.key("setup");
    setup.encode(w);
    w.key("assets");
    w.beginArray();
    for (const auto& asset : assets)
        asset.encode(w);
    w.endArray();
    w.key("downloadURLs");
    w.beginArray();
    for (const auto& url : downloadURLs)
        w.url(url);
    w.endArray();
    w.endObject();
}

} // namespace library
