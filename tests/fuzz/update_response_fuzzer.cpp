// Fuzz target: the update host's answer to an update check, read and validated as the update
// client does it.
//
// An input is the response body. It is decoded (AppUpdateResponse::fromJson) and validated
// against a check of this program and against a check whose request id it answers, so the
// fuzzer reaches the release rules; the release's version, system and address rules are also
// asked directly. Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - decoding refuses only with AppUpdateDecodingError, validation only with AppUpdateFailure;
// - a release that validated is offered only from an address on the update host, has a lower-case
//   SHA-256, a version and a minimum system that read, and a size in range;
// - a decoded release survives encoding and decoding unchanged.

#include "updates/AppUpdateError.h"
#include "updates/AppUpdateRelease.h"
#include "updates/AppUpdateRequest.h"
#include "updates/AppUpdateResponse.h"
#include "updates/AppUpdateVersion.h"

#include <cstdio>
#include <cstdlib>

namespace {

const QString host = QStringLiteral("updates.example.test");

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "update response invariant violated: %s\n", what);
    std::abort();
}

AppUpdateRequest check(const QString& requestID, const QString& product) {
    AppUpdateRequest request;
    request.requestID = requestID;
    request.product = product;
    request.version = QStringLiteral("3.8.0");
    request.build = 25;
    return request;
}

void validate(const AppUpdateResponse& response, const AppUpdateRequest& request) {
    try {
        response.validate(request, host);
    } catch (const AppUpdateFailure&) {
        return;
    }
    const AppUpdateRelease& release = response.release;
    if (!AppUpdateRelease::trustedURL(release.dmgURL, host) ||
        !AppUpdateRelease::trustedURL(release.releaseNotesURL, host)) {
        violated("a valid answer offers an address off the update host");
    }
    if (!AppUpdateVersion::fromText(release.version) || !AppUpdateRelease::minimumOS(release.minimumMacos)) {
        violated("a valid answer has a version or minimum system that does not read");
    }
    if (release.sha256.size() != 64 || release.sha256 != release.sha256.toLower() || release.sizeBytes < 1) {
        violated("a valid answer has a malformed digest or size");
    }
    if (response.requestID != request.requestID) {
        violated("a valid answer answers another request");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    AppUpdateResponse response;
    try {
        response = AppUpdateResponse::fromJson(body);
    } catch (const AppUpdateDecodingError&) {
        return 0;
    }
    validate(response,
             check(QStringLiteral("0b7c6e1e-7a53-4c51-9d4c-6a0e4cf0a0d1"), QStringLiteral("tessarine")));
    validate(response, check(response.requestID, QStringLiteral("tessarine")));
    validate(response, check(response.requestID, QStringLiteral("yarrow-plus")));

    const AppUpdateRelease& release = response.release;
    release.newer(QStringLiteral("3.8.0"), 25);
    release.supports({5, 10, 0});
    try {
        if (!(AppUpdateRelease::fromJson(release.toJson()) == release)) {
            violated("a release does not survive encoding");
        }
    } catch (const AppUpdateDecodingError&) {
        violated("an encoded release does not decode");
    }
    return 0;
}
