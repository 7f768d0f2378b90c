#pragma once

// A pair of linked pseudo-terminals made by socat, for tests of the serial transport: link A is
// what the host opens, link B is the guest's end. Everything waits with a bound; nothing sleeps
// for a fixed time. Qt test programs only.

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class SocatPair {
  public:
    static constexpr int waitMilliseconds = 5000;

    SocatPair(QString linkA, QString linkB) : linkA_(std::move(linkA)), linkB_(std::move(linkB)) {}
    SocatPair(const SocatPair&) = delete;
    SocatPair& operator=(const SocatPair&) = delete;
    ~SocatPair() { stop(); }

    const QString& linkA() const { return linkA_; }
    const QString& linkB() const { return linkB_; }

    // Starts socat and waits until both links lead to their terminals.
    bool start() {
        process_.setProgram(QStringLiteral("socat"));
        process_.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                               QStringLiteral("pty,raw,echo=0,link=") + linkA_,
                               QStringLiteral("pty,raw,echo=0,link=") + linkB_});
        process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted(waitMilliseconds)) {
            return false;
        }
        return QTest::qWaitFor([&] { return isCharacterDevice(linkA_) && isCharacterDevice(linkB_); },
                               waitMilliseconds);
    }

    // Ends socat the orderly way (it removes its links) and waits for it.
    void stop() {
        closePeer();
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(waitMilliseconds)) {
                process_.kill();
                process_.waitForFinished(waitMilliseconds);
            }
        }
    }

    // The guest's end: link B opened for raw, non-blocking reads and writes.
    bool openPeer() {
        closePeer();
        peer_ = ::open(QFile::encodeName(linkB_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return peer_ >= 0;
    }
    void closePeer() {
        if (peer_ >= 0) {
            ::close(peer_);
            peer_ = -1;
        }
    }

    bool write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        bool ok = QTest::qWaitFor(
            [&] {
                ssize_t n = ::write(peer_, bytes.data() + done, bytes.size() - done);
                if (n > 0) {
                    done += static_cast<std::size_t>(n);
                }
                return done == bytes.size() || (n < 0 && errno != EAGAIN);
            },
            waitMilliseconds);
        return ok && done == bytes.size();
    }

    // Reads exactly count bytes, running the event loop meanwhile; fewer when the wait runs out.
    std::vector<std::uint8_t> read(std::size_t count) {
        std::vector<std::uint8_t> result;
        [[maybe_unused]] bool complete =
            QTest::qWaitFor([&] { return drainInto(result, count); }, waitMilliseconds);
        return result;
    }

    // Whatever has arrived by the time the event loop has had its turn.
    std::vector<std::uint8_t> readAvailable() {
        QCoreApplication::processEvents();
        std::vector<std::uint8_t> result;
        drainInto(result, SIZE_MAX);
        return result;
    }

    static bool isCharacterDevice(const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
    }

  private:
    bool drainInto(std::vector<std::uint8_t>& result, std::size_t count) {
        std::uint8_t buffer[4096];
        while (result.size() < count) {
            std::size_t want = std::min(sizeof buffer, count - result.size());
            ssize_t n = ::read(peer_, buffer, want);
            if (n <= 0) {
                break;
            }
            result.insert(result.end(), buffer, buffer + n);
        }
        return result.size() >= count;
    }

    QString linkA_;
    QString linkB_;
    QProcess process_;
    int peer_ = -1;
};
