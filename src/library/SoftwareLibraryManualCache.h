#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>

#include "common/CancellationToken.h"
#include "common/DurableFile.h"
#include "library/LibraryDownloadHost.h"
#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryManualFailure.h"
#include "platform/HttpsExchange.h"

namespace library {

// Local copies of catalog manuals (PDF or plain text) in a manuals folder, named
// "<lower-case SHA-256>.<pdf|txt>": a copy that still matches the catalog is used as it is;
// otherwise the manual is downloaded from the download host's manuals area, checked against the
// catalog's size and SHA-256 while it streams, and moved into place in one rename, so no partial
// or unverified file ever carries the final name.
class SoftwareLibraryManualCache {
  public:
    static constexpr qint64 largestText = 1'048'576;
    static constexpr qint64 largestDocument = 536'870'912;

    // Manuals are fetched from `downloadHost` only. `steps` replaces the late steps of the file's
    // durable write (tests inject failures there).
    explicit SoftwareLibraryManualCache(std::unique_ptr<platform::HttpsSession> downloader = nullptr,
                                        common::DurableSteps steps = {},
                                        std::string downloadHost = defaultDownloadHost);
    ~SoftwareLibraryManualCache();

    // A manual address as written: "https", `downloadHost` exactly as given (no other letter case),
    // port absent or 443, no user, query or fragment, in the manuals folder, ending ".pdf" or ".txt"
    // (any case), no "." or ".." component and no backslash.
    static bool accepts(const QString& urlText, const std::string& downloadHost);
    static bool accepts(const QUrl& url, const std::string& downloadHost);
    // Lower-case hexadecimal SHA-256 of a file, read in 1 MiB pieces.
    static QString fingerprint(const QString& path, const common::CancellationToken& cancel = {});

    // The path of the verified local copy in `folder`. Throws SoftwareLibraryManualFailure,
    // platform::HttpsTransportError, common::FileFailure and common::OperationCancelled.
    QCoro::Task<QString> localCopy(SoftwareLibraryAsset asset, QString folder,
                                   common::CancellationToken cancel = {});

    platform::HttpsSession& downloader() { return *downloader_; }

  private:
    std::unique_ptr<platform::HttpsSession> downloader_;
    common::DurableSteps steps_;
    std::string downloadHost_;
};

} // namespace library
