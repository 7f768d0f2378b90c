#include "library/SoftwareLibraryManualCache.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileFailure.h"
#include "library/LibraryDownloadHost.h"
#include "library/LibraryFileDigest.h"

namespace library {

namespace {
using Failure = SoftwareLibraryManualFailure;

const QString manualsFolder = QStringLiteral("/dl/software/RiDoZuzizav/Documents/Manuals/");

[[noreturn]] void systemFailure(const QString& path) {
    throw common::FileFailure(common::FileFailure::Kind::system, path.toStdString(), errno);
}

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

struct DigestOutcome {
    file_digest::Digest digest;
    std::exception_ptr error;
};

QFuture<DigestOutcome> digestJob(QString path, common::CancellationToken cancel) {
    return QtConcurrent::run([path = std::move(path), cancel] {
        DigestOutcome outcome{{}, nullptr};
        try {
            outcome.digest = file_digest::sha256(path, -1, cancel);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// The download in progress: a new file "<uuid>.partial" in the manuals folder, removed on every way
// out unless it was moved into place.
class PartialFile {
  public:
    explicit PartialFile(const QString& folder)
        : path_(QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".partial")) {
        fd_ = ::open(QFile::encodeName(path_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) {
            systemFailure(path_);
        }
    }
    ~PartialFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!placed_) {
            ::unlink(QFile::encodeName(path_).constData());
        }
    }
    void write(const QByteArray& piece) {
        hash_.addData(piece);
        size_ += piece.size();
        for (qsizetype written = 0; written < piece.size();) {
            const ssize_t count =
                ::write(fd_, piece.constData() + written, static_cast<size_t>(piece.size() - written));
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                systemFailure(path_);
            }
            written += count;
        }
    }
    qint64 size() const { return size_; }
    QString sha256() const { return QString::fromLatin1(hash_.result().toHex()); }
    // Flushes the file and gives it the final name in one step, then flushes the folder.
    void placeAt(const QString& destination, const QString& folder) {
        if (::fsync(fd_) != 0) {
            systemFailure(path_);
        }
        ::close(fd_);
        fd_ = -1;
        if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(destination).constData()) != 0) {
            systemFailure(destination);
        }
        placed_ = true;
        const int folderFD =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFD >= 0) {
            ::fsync(folderFD);
            ::close(folderFD);
        }
    }

  private:
    QString path_;
    int fd_ = -1;
    bool placed_ = false;
    qint64 size_ = 0;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
};
} // namespace

SoftwareLibraryManualCache::SoftwareLibraryManualCache(std::unique_ptr<LibraryDownloader> downloader)
    : downloader_(downloader ? std::move(downloader) : std::make_unique<LibraryDownloader>()) {}

SoftwareLibraryManualCache::~SoftwareLibraryManualCache() = default;

bool SoftwareLibraryManualCache::accepts(const QString& urlText) {
    // Scheme and host are compared as written: a parsed address would have lower-cased them.
    const QString scheme = QStringLiteral("https://");
    if (!urlText.startsWith(scheme)) {
        return false;
    }
    const QString rest = urlText.mid(scheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString host = QString::fromStdString(downloadHost());
    if (authority != host && authority != host + QStringLiteral(":443")) {
        return false; // another host or letter case, a user or password, or another port
    }
    return accepts(QUrl(urlText, QUrl::StrictMode));
}

bool SoftwareLibraryManualCache::accepts(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("https") ||
        url.host() != QString::fromStdString(downloadHost())) {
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
        asset.manualURL && (asset.manualURLText ? accepts(QString::fromStdString(*asset.manualURLText))
                                                : accepts(*asset.manualURL));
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
        QFuture<DigestOutcome> job = digestJob(destination, cancel);
        DigestOutcome existing = co_await job;
        if (existing.error) {
            std::rethrow_exception(existing.error);
        }
        if (existing.digest.sha256 == expected) {
            co_return destination;
        }
    }

    if (!QDir().mkpath(folder)) {
        throw common::FileFailure(common::FileFailure::Kind::system, folder.toStdString(), EACCES);
    }
    auto partial = std::make_shared<PartialFile>(folder);
    LibraryDownloadRequest request;
    request.url = *asset.manualURL;
    request.userAgent = "YarrowRozo/SoftwareLibrary-Manual";
    request.accepts = [](const QUrl& url) { return accepts(url); };
    // More bytes than the catalog's size can only end as a changed file: stop there.
    request.largest = *asset.byteSize;
    request.consume = [partial](const QByteArray& piece) { partial->write(piece); };
    request.idleTimeoutMilliseconds = 30'000;
    request.exchangeTimeoutMilliseconds = 300'000;
    try {
        QCoro::Task<> fetch = downloader_->fetch(std::move(request), cancel);
        co_await fetch;
    } catch (const LibraryDownloadRefused& refused) {
        throw Failure(refused.kind() == LibraryDownloadRefused::Kind::oversized ? Failure::Kind::changed
                                                                                : Failure::Kind::response);
    }
    cancel.throwIfCancelled();
    if (partial->size() != *asset.byteSize || partial->sha256() != expected) {
        throw Failure(Failure::Kind::changed);
    }
    if (::lstat(QFile::encodeName(destination).constData(), &status) == 0 && S_ISLNK(status.st_mode)) {
        throw Failure(Failure::Kind::unavailable); // the link stays as it is
    }
    cancel.throwIfCancelled();
    partial->placeAt(destination, folder);
    co_return destination;
}

} // namespace library
