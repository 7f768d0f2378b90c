#include "library/SoftwareLibraryManualCache.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <span>
#include <sys/stat.h>

#include "common/DurableFile.h"
#include "common/FileFailure.h"
#include "library/LibraryFileDigest.h"
#include "platform/OffThread.h"

namespace library {

namespace {
using Failure = SoftwareLibraryManualFailure;

const QString manualsFolder = QStringLiteral("/dl/software/RiDoZuzizav/Documents/Manuals/");

QString extensionOf(const QString& path) {
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot <= 0 ? QString() : last.mid(dot + 1).toLower();
}

bool pathAccepted(const QString& path) {
    if (!path.startsWith(manualsFolder) || path.contains(u'\\')) {
        return false;
    }
    const QString extension = extensionOf(path);
    if (extension != QLatin1String("pdf") && extension != QLatin1String("txt")) {
        return false;
    }
    for (const QString& component : path.split(u'/')) {
        if (component == QLatin1String(".") || component == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

QFuture<common::Outcome<file_digest::Digest>> digestJob(QString path, common::CancellationToken cancel) {
    return platform::offThread(platform::WorkPool::files(), [path = std::move(path), cancel] {
        return file_digest::sha256(path, -1, cancel);
    });
}

// The download in progress: a durable write into the manuals folder that takes the final name only
// once the whole file is there and verified, with the running digest of what arrived. The file is
// written, flushed and renamed on a queue of its own, in the order the pieces arrive, so the disk's
// waits never hold up the main thread; a write that failed stops the download at its next piece.
class ManualDownload {
  public:
    // What was written once every piece is on the disk.
    struct Written {
        qint64 size = 0;
        QString sha256;
    };

    ManualDownload(const QString& destination, common::DurableSteps steps)
        : state_(std::make_shared<State>(QFile::encodeName(destination).toStdString(), std::move(steps))) {}
    // Pieces queued and not yet written are dropped; the one being written is waited for.
    ~ManualDownload() { state_->abandoned = true; }

    // On the main thread: queues the piece, or throws the failure of an earlier one.
    void write(const QByteArray& piece) {
        if (std::exception_ptr failure = state_->failure()) {
            std::rethrow_exception(failure);
        }
        (void)platform::offThread(*queue_, [state = state_, piece] { state->write(piece); });
    }
    // Once every queued piece is written: their size and digest, or the first write failure.
    QFuture<common::Outcome<Written>> written() {
        return platform::offThread(*queue_, [state = state_] {
            if (std::exception_ptr failure = state->failure()) {
                std::rethrow_exception(failure);
            }
            return Written{static_cast<qint64>(state->writer ? state->writer->size() : 0),
                           QString::fromLatin1(state->hash.result().toHex())};
        });
    }
    // Flushes the file and gives it its final name.
    QFuture<common::Outcome<common::Done>> place() {
        return platform::offThread(*queue_, [state = state_] { state->open().commit(); });
    }

  private:
    struct State {
        State(std::string path, common::DurableSteps steps)
            : path(std::move(path)), steps(std::move(steps)) {}

        common::DurableWriter& open() {
            if (!writer) {
                writer.emplace(path, steps);
            }
            return *writer;
        }
        void write(const QByteArray& piece) {
            if (abandoned || failure()) {
                return;
            }
            try {
                hash.addData(piece);
                open().write(std::span(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                                       static_cast<std::size_t>(piece.size())));
            } catch (...) { // the write's failure, whatever it is, ends the download at its next piece
                std::lock_guard guard(mutex);
                failed = std::current_exception();
            }
        }
        std::exception_ptr failure() const {
            std::lock_guard guard(mutex);
            return failed;
        }

        const std::string path;
        const common::DurableSteps steps;
        std::optional<common::DurableWriter> writer;
        QCryptographicHash hash{QCryptographicHash::Sha256};
        std::atomic<bool> abandoned = false;
        mutable std::mutex mutex;
        std::exception_ptr failed;
    };

    std::shared_ptr<State> state_;
    // Declared last, destroyed first: its jobs are over before the state may go.
    std::unique_ptr<platform::WorkPool> queue_ = platform::WorkPool::serial();
};
} // namespace

SoftwareLibraryManualCache::SoftwareLibraryManualCache(std::unique_ptr<platform::HttpsSession> downloader,
                                                       common::DurableSteps steps, std::string downloadHost)
    : downloader_(downloader ? std::move(downloader) : std::make_unique<platform::HttpsSession>()),
      steps_(std::move(steps)), downloadHost_(std::move(downloadHost)) {}

SoftwareLibraryManualCache::~SoftwareLibraryManualCache() = default;

bool SoftwareLibraryManualCache::accepts(const QString& urlText, const std::string& downloadHost) {
    // Scheme and host are compared as written: a parsed address would have lower-cased them.
    const QString scheme = QStringLiteral("https://");
    if (!urlText.startsWith(scheme)) {
        return false;
    }
    const QString rest = urlText.mid(scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString host = QString::fromStdString(downloadHost);
    if (authority != host && authority != host + QStringLiteral(":443")) {
        return false; // another host or letter case, a user or password, or another port
    }
    return accepts(QUrl(urlText, QUrl::StrictMode), downloadHost);
}

bool SoftwareLibraryManualCache::accepts(const QUrl& url, const std::string& downloadHost) {
    if (!url.isValid() || url.scheme() != QLatin1String("https") ||
        url.host() != QString::fromStdString(downloadHost)) {
        return false;
    }
    if (!url.userName().isEmpty() || !url.password().isEmpty() || (url.port() != -1 && url.port() != 443)) {
        return false;
    }
    if (url.hasQuery() || url.hasFragment()) {
        return false;
    }
    // Judged on the decoded path, so an escaped dot, slash or backslash cannot slip past the rules.
    return pathAccepted(url.path(QUrl::FullyDecoded));
}

QString SoftwareLibraryManualCache::fingerprint(const QString& path,
                                                const common::CancellationToken& cancel) {
    return file_digest::sha256(path, -1, cancel).sha256;
}

QCoro::Task<QString> SoftwareLibraryManualCache::localCopy(SoftwareLibraryAsset asset, QString folder,
                                                           common::CancellationToken cancel) {
    cancel.throwIfCancelled();
    const QString extension =
        asset.manualURL ? extensionOf(asset.manualURL->path(QUrl::FullyDecoded)) : QString();
    const qint64 largest = extension == QLatin1String("txt") ? largestText : largestDocument;
    const bool accepted =
        asset.manualURL &&
        (asset.manualURLText ? accepts(QString::fromStdString(*asset.manualURLText), downloadHost_)
                             : accepts(*asset.manualURL, downloadHost_));
    if (!asset.isManual() || !accepted || !asset.sha256 || !file_digest::isHexDigest(*asset.sha256) ||
        !asset.byteSize || *asset.byteSize < 1 || *asset.byteSize > largest || folder.isEmpty() ||
        !QDir::isAbsolutePath(folder)) {
        throw Failure(Failure::Kind::unavailable);
    }
    const QString expected = QString::fromStdString(*asset.sha256).toLower();
    const QString destination = QDir(folder).filePath(expected + u'.' + extension);

    // A copy that is still the catalog's file is used as it is.
    struct stat status {};
    if (::lstat(QFile::encodeName(destination).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_size == *asset.byteSize) {
        QCoro::Task<file_digest::Digest> job = platform::valueOf(digestJob(destination, cancel));
        file_digest::Digest existing = co_await job;
        if (existing.sha256 == expected) {
            co_return destination;
        }
    }

    if (!QDir().mkpath(folder)) {
        throw common::FileFailure(common::FileFailure::Kind::system, folder.toStdString(), EACCES);
    }
    auto partial = std::make_shared<ManualDownload>(destination, steps_);
    platform::HttpsRequest request;
    request.url = *asset.manualURL;
    request.headers = {{"User-Agent", "YarrowRozo/SoftwareLibrary-Manual"}};
    request.accepts = [host = downloadHost_](const QUrl& url) { return accepts(url, host); };
    // More bytes than the catalog's size can only end as a changed file: stop there.
    request.largestBody = *asset.byteSize;
    request.consume = [partial](const QByteArray& piece) { partial->write(piece); };
    request.idleTimeoutMilliseconds = 30'000;
    request.exchangeTimeoutMilliseconds = 300'000;
    try {
        QCoro::Task<QByteArray> fetch = downloader_->exchange(std::move(request), cancel);
        co_await fetch;
    } catch (const platform::HttpsRefused& refused) {
        throw Failure(refused.kind() == platform::HttpsRefused::Kind::oversized ? Failure::Kind::changed
                                                                                : Failure::Kind::response);
    }
    cancel.throwIfCancelled();
    QCoro::Task<ManualDownload::Written> writing = platform::valueOf(partial->written());
    const ManualDownload::Written written = co_await writing;
    if (written.size != *asset.byteSize || written.sha256 != expected) {
        throw Failure(Failure::Kind::changed);
    }
    if (::lstat(QFile::encodeName(destination).constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        throw Failure(Failure::Kind::unavailable); // the link stays as it is
    }
    cancel.throwIfCancelled();
    QCoro::Task<common::Done> placing = platform::valueOf(partial->place());
    co_await placing;
    co_return destination;
}

} // namespace library
