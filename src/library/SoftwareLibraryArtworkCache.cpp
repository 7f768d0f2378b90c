/*
 * Serves thumbnail bytes along two paths that part at the start of thumbnail(). A personal local
 * picture is checked and re-encoded by one worker job. A catalog picture is sought in the folder,
 * waits for a download slot, is sought again, and only then is downloaded, verified and stored.
 * File reads, hashing and decoding run as jobs on the files pool, while active_ and waiters_ have
 * no lock and must stay on the thread that runs the coroutines. A slot covers the download alone;
 * releaseSlot() then wakes the waiters, and each checks the count again.
 */
#include "library/SoftwareLibraryArtworkCache.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/DurableFile.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"
#include "library/LibraryArtworkRules.h"
#include "library/SoftwareLibraryLocalAsset.h"
#include "platform/OffThread.h"

namespace library {

namespace {
using Failure = SoftwareLibraryArtworkFailure;

// The digits are lower case, so each comparison in this code lowers the expected digest too; an
// upper-case digest in the catalog still matches.
QString lowerSHA256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QFuture<common::Outcome<std::optional<QByteArray>>> lookUpJob(QString path, std::string sha) {
    return platform::offThread(platform::WorkPool::files(), [path = std::move(path), sha = std::move(sha)] {
        return SoftwareLibraryArtworkCache::cachedThumbnail(path, sha);
    });
}

// Reads the URL without a test, so the caller must have made sure that it is set, as thumbnail()
// does. The digest is checked in downsample() on the very bytes that get decoded, so it also
// covers a file changed after validate().
QFuture<common::Outcome<QByteArray>> personalJob(SoftwareLibraryAsset asset,
                                                 common::CancellationToken cancel) {
    return platform::offThread(platform::WorkPool::files(), [asset = std::move(asset), cancel] {
        const QUrl& url = *asset.thumbnailURL;
        SoftwareLibraryLocalAsset::validate(asset, url, SoftwareLibraryArtworkCache::largestPersonalPicture,
                                            cancel);
        const auto bytes = common::readRegularFile(QFile::encodeName(url.toLocalFile()).toStdString(),
                                                   SoftwareLibraryArtworkCache::largestPersonalPicture,
                                                   common::LinkRule::refuse);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        return SoftwareLibraryArtworkCache::downsample(data, asset.thumbnailSHA256);
    });
}

// Verifies downloaded bytes against the catalog, then keeps them in the folder as a best effort.
QFuture<common::Outcome<QByteArray>> verifyAndStoreJob(QByteArray data, SoftwareLibraryAsset asset,
                                                       QString path, QString folder) {
    return platform::offThread(
        platform::WorkPool::files(), [data = std::move(data), asset = std::move(asset), path, folder] {
            // An asset without a byte size is refused. The length is compared before the digest,
            // so data of the wrong length is not hashed.
            if (!asset.thumbnailByteSize || data.size() != *asset.thumbnailByteSize ||
                lowerSHA256(data) != QString::fromStdString(asset.thumbnailSHA256.value_or("")).toLower()) {
                throw Failure(Failure::Kind::fingerprint);
            }
            // A matching digest shows only that these are the catalog's bytes; they must also
            // decode within the size limits before they are kept.
            if (!SoftwareLibraryArtworkCache::image(data)) {
                throw Failure(Failure::Kind::invalidImage);
            }
            try {
                // When the folder cannot be made, writing and trimming are skipped without an
                // error, and the caller still gets the data.
                if (QDir().mkpath(folder)) {
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
                    // A symbolic link at the cache file's name is left alone (nothing is written).
                    common::writeFileDurably(
                        QFile::encodeName(path).toStdString(),
                        std::span<const std::uint8_t>(bytes, static_cast<size_t>(data.size())),
                        common::SymlinkRule::refuseLink);
                    // Runs after the write so that the new file counts towards the folder limit.
                    SoftwareLibraryArtworkCache::trim(folder);
                }
            } catch (const common::FileFailure&) {
                // Storing is a best effort: the verified data is returned all the same.
            }
            return data;
        });
}

// The length is 64 digits plus the 4 characters of ".png", 68 in all. trim() deletes only names
// that pass here, so loosening this test would put other files in the folder at risk.
bool isCacheName(const QString& name) {
    if (name.size() != 68 || !name.endsWith(QLatin1String(".png"))) {
        return false;
    }
    for (qsizetype i = 0; i < 64; ++i) {
        const QChar c = name[i];
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}
} // namespace

// A caller waiting for one of the four download slots.
struct SoftwareLibraryArtworkCache::Waiter {
    std::coroutine_handle<> handle;
    // Set once a resume is scheduled. A freed slot and a cancellation can both call wake(), and
    // resuming the same suspension twice would be undefined behaviour.
    bool queued = false;
};

// Waits for a slot; copies share one state, so an awaiter copied by the task machinery stays one.
struct SoftwareLibraryArtworkCache::SlotAwaiter {
    // Must keep its address: waiters_ and the cancel callback hold raw pointers into it while the
    // coroutine is suspended.
    struct State {
        SoftwareLibraryArtworkCache* cache;
        common::CancellationToken cancel;
        Waiter waiter;
        // Empty until the coroutine really suspends, since a ready awaiter registers nothing.
        std::optional<common::CancellationToken::Registration> registration;
    };
    std::shared_ptr<State> state;

    SlotAwaiter(SoftwareLibraryArtworkCache* cache, common::CancellationToken cancel)
        : state(std::make_shared<State>(State{cache, std::move(cancel), {}, std::nullopt})) {}

    // A cancelled caller does not suspend either; it goes straight to await_resume(), which
    // throws.
    bool await_ready() const {
        return state->cache->active_ < downloadsAtOnce || state->cancel.isCancelled();
    }
    // The handle and the list entry are set before the callback is registered, because wake() uses
    // both.
    void await_suspend(std::coroutine_handle<> handle) {
        State* s = state.get();
        s->waiter.handle = handle;
        s->cache->waiters_.push_back(&s->waiter);
        s->registration.emplace(s->cancel.onCancel([s] { s->cache->wake(&s->waiter); }));
    }
    // Drops the callback first, so that a later cancellation no longer reaches this waiter. The
    // removal does nothing when wake() has already taken the entry out. A normal return reserves
    // no slot: the loop in thumbnail() has to check the count again.
    void await_resume() {
        state->registration.reset();
        state->cache->waiters_.remove(&state->waiter);
        state->cancel.throwIfCancelled();
    }
};

// A null downloader is replaced by a new session, so downloader_ is set from the start.
SoftwareLibraryArtworkCache::SoftwareLibraryArtworkCache(std::unique_ptr<platform::HttpsSession> downloader,
                                                         std::string downloadHost)
    : downloader_(downloader ? std::move(downloader) : std::make_unique<platform::HttpsSession>()),
      downloadHost_(std::move(downloadHost)), context_(std::make_unique<QObject>()) {}

SoftwareLibraryArtworkCache::~SoftwareLibraryArtworkCache() = default;

void SoftwareLibraryArtworkCache::wake(Waiter* waiter) {
    if (waiter->queued) {
        return;
    }
    waiter->queued = true;
    waiters_.remove(waiter);
    const std::coroutine_handle<> handle = waiter->handle;
    // The coroutine resumes from the event loop, not inside wake(), so releaseSlot() and the
    // cancel callback finish before any waiter runs. With context_ as the timer's context,
    // destroying that object drops the pending call.
    QTimer::singleShot(0, context_.get(), [handle] { handle.resume(); });
}

void SoftwareLibraryArtworkCache::releaseSlot() {
    // The count falls before the wake-ups, so that the woken callers find the free place.
    --active_;
    // Every waiter looks again; those that find the slots taken wait anew.
    const std::list<Waiter*> waiting = waiters_;
    // Walks over a copy because wake() removes entries from waiters_. With 3 downloads left and 5
    // waiters, all 5 wake and look in the folder; the first one back without a hit takes the
    // fourth slot, and those that then find it taken return to waiting.
    for (Waiter* waiter : waiting) {
        wake(waiter);
    }
}

QCoro::Task<QByteArray> SoftwareLibraryArtworkCache::thumbnail(SoftwareLibraryAsset asset, QString folder,
                                                               common::CancellationToken cancel) {
    // Comes before the folder checks, so a personal picture needs no cache folder. A personal
    // asset whose URL is not a local file falls through to the catalog rules.
    if (asset.matchStatus == "personal" && asset.thumbnailURL && asset.thumbnailURL->isLocalFile()) {
        QCoro::Task<QByteArray> job = platform::valueOf(personalJob(asset, cancel));
        QByteArray picture = co_await job;
        co_return picture;
    }
    cancel.throwIfCancelled();
    // The URL and the digest are tested here because the code below reads both without another
    // test.
    if (!artwork_rules::canDisplay(asset, downloadHost_) || !asset.thumbnailURL || !asset.thumbnailSHA256) {
        throw Failure(Failure::Kind::unsupported);
    }
    // A relative folder would depend on the process's working directory.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
        throw Failure(Failure::Kind::invalidCache);
    }
    const QString path =
        QDir(folder).filePath(QString::fromStdString(artwork_rules::cacheKey(asset)) + ".png");
    {
        // This first look needs no slot, so a stored picture is returned even while four downloads
        // are running.
        QCoro::Task<std::optional<QByteArray>> look =
            platform::valueOf(lookUpJob(path, *asset.thumbnailSHA256));
        std::optional<QByteArray> cached = co_await look;
        if (cached) {
            co_return *cached;
        }
    }
    for (;;) {
        // A loop, not a single test, because another caller may take the free slot between the
        // wake-up and the resumption.
        while (active_ >= downloadsAtOnce) {
            SlotAwaiter slot(this, cancel);
            co_await slot;
        }
        cancel.throwIfCancelled();
        // Another call may have stored it meanwhile.
        QCoro::Task<std::optional<QByteArray>> look =
            platform::valueOf(lookUpJob(path, *asset.thumbnailSHA256));
        std::optional<QByteArray> cached = co_await look;
        if (cached) {
            co_return *cached;
        }
        if (active_ < downloadsAtOnce) {
            break; // otherwise the slots were taken while this call looked: wait again
        }
    }
    // Nothing suspends between the last test of active_ and this line, so no other coroutine on
    // the thread can slip in and push the count past four. A co_await added between them would
    // break that.
    ++active_;
    QByteArray data;
    std::exception_ptr error;
    try {
        QCoro::Task<QByteArray> fetched = download(asset, path, cancel);
        data = co_await fetched;
    } catch (const std::exception&) {
        // The error is held until releaseSlot() has run; rethrowing it here would leave active_
        // one too high for good.
        error = std::current_exception();
    }
    releaseSlot();
    if (error) {
        std::rethrow_exception(error);
    }
    // A cancellation that came during the download stops here, before anything is written to the
    // folder.
    cancel.throwIfCancelled();
    QCoro::Task<QByteArray> store =
        platform::valueOf(verifyAndStoreJob(std::move(data), asset, path, folder));
    QByteArray stored = co_await store;
    // A cancellation during the store still throws, but a file already written stays and can serve
    // the next call.
    cancel.throwIfCancelled();
    co_return stored;
}

QCoro::Task<QByteArray> SoftwareLibraryArtworkCache::download(SoftwareLibraryAsset asset, QString path,
                                                              common::CancellationToken cancel) {
    Q_UNUSED(path);
    platform::HttpsRequest request;
    request.url = *asset.thumbnailURL;
    request.headers = {{"User-Agent", "YarrowRozo/SoftwareLibrary-Artwork"}};
    // The filter owns its copy of the host, so it does not point back into this cache.
    request.accepts = [host = downloadHost_](const QUrl& url) { return artwork_rules::accepts(url, host); };
    request.largestBody = largestThumbnail;
    request.idleTimeoutMilliseconds = 20'000;
    request.exchangeTimeoutMilliseconds = 45'000;
    QByteArray body;
    try {
        QCoro::Task<QByteArray> fetch = downloader_->exchange(std::move(request), cancel);
        body = co_await fetch;
    } catch (const platform::HttpsRefused& refused) {
        // Only an oversized body keeps its own kind; the other refusals become a response failure.
        // Exceptions of other types pass through unchanged.
        throw Failure(refused.kind() == platform::HttpsRefused::Kind::oversized ? Failure::Kind::oversized
                                                                                : Failure::Kind::response);
    }
    co_return body;
}

std::optional<QImage> SoftwareLibraryArtworkCache::image(const QByteArray& data) {
    if (data.size() > largestThumbnail) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation data is ignored, so the sides checked below are those of the stored pixels.
    reader.setAutoTransform(false);
    const QSize size = reader.size(); // read from the header, before decoding
    // A header that yields no size is refused as well. 640 x 640 passes, 641 x 10 does not.
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > largestSide ||
        size.height() > largestSide) {
        return std::nullopt;
    }
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        return std::nullopt;
    }
    return decoded;
}

// Tests run from cheap to costly: length, digest, then decoding. Without an expected digest that
// test is skipped.
QByteArray SoftwareLibraryArtworkCache::downsample(const QByteArray& data,
                                                   const std::optional<std::string>& expectedSHA256) {
    if (data.size() > largestPersonalPicture) {
        throw Failure(Failure::Kind::oversized);
    }
    if (expectedSHA256 && lowerSHA256(data) != QString::fromStdString(*expectedSHA256).toLower()) {
        throw Failure(Failure::Kind::fingerprint);
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the picture's orientation is applied
    QImage picture = reader.read();
    if (picture.isNull()) {
        throw Failure(Failure::Kind::invalidImage);
    }
    // Fits the picture into a 640 x 640 box: 1280 x 960 becomes 640 x 480, and 300 x 200 stays as
    // it is, since smaller pictures are not enlarged.
    if (picture.width() > largestSide || picture.height() > largestSide) {
        picture = picture.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    // The size test is needed even after scaling: 640 x 640 pixels of 4 bytes are 1,638,400 bytes,
    // under the limit, but 16-bit channels double that to 3,276,800.
    if (!writer.write(picture) || png.size() > largestThumbnail) {
        throw Failure(Failure::Kind::invalidImage);
    }
    return png;
}

// A missing, linked, damaged or mismatched file all give an empty result, which thumbnail() treats
// as not stored and answers with a download.
std::optional<QByteArray> SoftwareLibraryArtworkCache::cachedThumbnail(const QString& path,
                                                                       const std::string& expectedSHA256) {
    try {
        const auto bytes = common::readRegularFile(QFile::encodeName(path).toStdString(), largestThumbnail,
                                                   common::LinkRule::refuse);
        const QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
        if (!image(data) || lowerSHA256(data) != QString::fromStdString(expectedSHA256).toLower()) {
            return std::nullopt;
        }
        return data;
    } catch (const common::FileFailure&) {
        return std::nullopt;
    }
}

void SoftwareLibraryArtworkCache::trim(const QString& folder) {
    struct Entry {
        QString path;
        qint64 size;
        qint64 modified;
    };
    std::vector<Entry> entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!isCacheName(name)) {
            continue;
        }
        const QString path = dir.filePath(name);
        struct stat status {};
        // lstat looks at the entry itself, where stat would follow a link and report its target.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue; // links and other kinds are never counted nor deleted
        }
        entries.push_back(
            {path, static_cast<qint64>(status.st_size),
             static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec});
    }
    // Oldest first, by modification time in nanoseconds; files with equal times keep the order of
    // the listing.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    qint64 total = 0;
    for (const Entry& entry : entries) {
        total += entry.size;
    }
    // With 130 MiB in total and oldest files of 1 and 2 MiB, the first deletion leaves 129, the
    // second 127, and the loop stops.
    for (const Entry& entry : entries) {
        if (total <= largestFolder) {
            break;
        }
        // A file that could not be deleted still counts, so the loop goes on to the next oldest.
        if (::unlink(QFile::encodeName(entry.path).constData()) == 0) {
            total -= entry.size;
        }
    }
}

} // namespace library
