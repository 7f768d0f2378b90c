/*
 * Converts one asset record between the catalog's JSON and the struct. Both directions go through
 * the same members in the same order, so a new member has to be added to decode and encode
 * together, and a value read here can be written back.
 */
#include "library/SoftwareLibraryAsset.h"

#include "library/JsonTextWriter.h"
#include "library/RecordReader.h"

namespace library {

SoftwareLibraryAsset SoftwareLibraryAsset::decode(const LibraryJSON& value, const std::string& path) {
    RecordReader r(value, path);
    SoftwareLibraryAsset asset;
    asset.id = r.text("id");
    asset.name = r.text("name");
    asset.kind = r.text("kind");
    asset.sourceURL = r.url("sourceURL");
    asset.sha256 = r.optionalText("sha256");
    asset.byteSize = r.optionalInt64("byteSize");
    asset.credit = r.text("credit");
    asset.matchStatus = r.text("matchStatus");
    asset.matchReason = r.text("matchReason");
    asset.manualURL = r.optionalURL("manualURL");
    if (asset.manualURL) {
        asset.manualURLText = value["manualURL"].string();
    }
    asset.thumbnailURL = r.optionalURL("thumbnailURL");
    asset.thumbnailSHA256 = r.optionalText("thumbnailSHA256");
    asset.thumbnailByteSize = r.optionalInt64("thumbnailByteSize");
    return asset;
}

void SoftwareLibraryAsset::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.member("id", id);
    w.member("name", name);
    w.member("kind", kind);
    w.member("sourceURL", sourceURL);
    w.member("sha256", sha256);
    w.member("byteSize", byteSize);
    w.member("credit", credit);
    w.member("matchStatus", matchStatus);
    w.member("matchReason", matchReason);
    // The written form wins, so encoding does not change its letter case. An asset built with
    // manualURL alone takes the other branch, as does one without an address.
    if (manualURL && manualURLText) {
        w.member("manualURL", manualURLText);
    } else {
        w.member("manualURL", manualURL);
    }
    w.member("thumbnailURL", thumbnailURL);
    w.member("thumbnailSHA256", thumbnailSHA256);
    w.member("thumbnailByteSize", thumbnailByteSize);
    w.endObject();
}

} // namespace library
