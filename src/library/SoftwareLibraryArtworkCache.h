#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <coroutine>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "common/CancellationToken.h"
#include "library/LibraryDownloadHost.h"
#include "library/SoftwareLibraryArtworkFailure.h"
#include "library/SoftwareLibraryAsset.h"
#include "platform/HttpsExchange.h"

namespace library {

// Image data of catalog thumbnails. A personal picture is checked in place and re-encoded (never
// cached); a catalog thumbnail comes from the download host, at most four downloads at a time,
// verified against the catalog's size and SHA-256 and kept in a cache folder as "<key>.png" (the
// bytes as downloaded). The folder is trimmed to 128 MiB of such files after each store; other
// entries are never touched. Used on the main thread; decoding and file checks run on workers.
class SoftwareLibraryArtworkCache {
  public:
    static constexpr qint64 largestThumbnail = 2'097'152;
    static constexpr qint64 largestPersonalPicture = 8'388'608;
    static constexpr qint64 largestFolder = 134'217'728;
    static constexpr int largestSide = 640;
    static constexpr int downloadsAtOnce = 4;

    // Thumbnails are fetched from `downloadHost` only.
    explicit SoftwareLibraryArtworkCache(std::unique_ptr<platform::HttpsSession> downloader = nullptr,
                                         std::string downloadHost = defaultDownloadHost);
    ~SoftwareLibraryArtworkCache();

    // The thumbnail's image data (PNG for a personal picture). `folder` is the local cache folder.
    // Throws SoftwareLibraryArtworkFailure, SoftwareLibraryManualFailure and common::FileFailure
    // (personal files), platform::HttpsTransportError and common::OperationCancelled.
    QCoro::Task<QByteArray> thumbnail(SoftwareLibraryAsset asset, QString folder,
                                      common::CancellationToken cancel = {});

    // Decodes data of at most 2 MiB whose pixel size, read before decoding, is 1 to 640 a side.
    static std::optional<QImage> image(const QByteArray& data);
    // A PNG of the picture turned upright (its orientation applied) and reduced to at most 640 pixels
    // on the longer side; throws SoftwareLibraryArtworkFailure.
    static QByteArray downsample(const QByteArray& data, const std::optional<std::string>& expectedSHA256);
    // Deletes the oldest "<64 hex digits>.png" regular files until at most 128 MiB of them remain.
    static void trim(const QString& folder);
    // The stored thumbnail when it is a valid cached copy with the expected digest.
    static std::optional<QByteArray> cachedThumbnail(const QString& path, const std::string& expectedSHA256);

    int active() const { return active_; }
    platform::HttpsSession& downloader() { return *downloader_; }

  private:
    struct Waiter;
    struct SlotAwaiter;
    QCoro::Task<QByteArray> download(SoftwareLibraryAsset asset, QString path,
                                     common::CancellationToken cancel);
    void releaseSlot();
    void wake(Waiter* waiter);

    std::unique_ptr<platform::HttpsSession> downloader_;
    std::string downloadHost_;
    int active_ = 0;
    std::list<Waiter*> waiters_;
    std::unique_ptr<QObject> context_; // queued wake-ups end with the cache
};

} // namespace library
