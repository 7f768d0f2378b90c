/*
 * Hashes a file piece by piece through a plain system descriptor, so memory use does not grow with
 * the file. Failed system calls become FileFailure exceptions, and the separate text check accepts
 * a digest by length and characters alone.
 */
#include "library/LibraryFileDigest.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "common/FileFailure.h"

namespace library::file_digest {

namespace {
constexpr qsizetype pieceSize = 1'048'576;

[[noreturn]] void systemFailure(const QString& path) {
    throw common::FileFailure(common::FileFailure::Kind::system, path.toStdString(), errno);
}

// Closes the descriptor on each way out of sha256, whether by return or exception.
struct Descriptor {
    int fd;
    ~Descriptor() { ::close(fd); } // a failure to close is of no consequence after reading
};
} // namespace

Digest sha256(const QString& path, std::int64_t limit, const common::CancellationToken& cancel) {
    // O_NONBLOCK: a pipe put in the file's place cannot stall the read.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        systemFailure(path);
    }
    Descriptor open{fd};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(pieceSize, Qt::Uninitialized);
    Digest digest{{}, 0, false};
    for (;;) {
        const ssize_t count = ::read(fd, piece.data(), static_cast<size_t>(piece.size()));
        if (count < 0) {
            // A signal interrupted the read before any data came; it is simply tried again.
            if (errno == EINTR) {
                continue;
            }
            systemFailure(path);
        }
        if (count == 0) {
            break;
        }
        cancel.throwIfCancelled();
        digest.size += count;
        // With a limit of 10, a file of 10 bytes passes, while one of 11 returns tooLong with an
        // empty sha256; size then includes the piece that went over.
        if (limit >= 0 && digest.size > limit) {
            digest.tooLong = true;
            return digest;
        }
        // Only the first count bytes are valid, as the buffer starts uninitialized and a read may
        // fill it partly.
        hash.addData(QByteArrayView(piece.constData(), count));
    }
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

bool isHexDigest(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace library::file_digest
