// Sector reads per second through the two real transports, in one run: the TCP driver over
// loopback, the serial driver over a socat pseudo-terminal pair and over a single
// pseudo-terminal, and, for comparison, the socat pair with a bare responder and no host at all.
// A pseudo-terminal does not slow down to the baud rate, but every write to one costs the kernel
// far more than a loopback send; the share of time the host's thread is busy shows how much of
// each figure is the host's own doing. On a real cable the line is the limit (57,600 baud carries
// about 21.8 reads a second, 115,200 about 43.6).
//
// The host runs on the Qt event loop of the main thread, exactly as in the application; the guest
// is a plain thread that sends READEX frames, reads the 256 sector bytes, answers with their
// checksum and reads the status byte, checking every sector against the image.
//
//   transport_bench [SECONDS]     (default 2 seconds per transport)

#include <QCoreApplication>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Engine/TessarineHost.h"
#include "SocatPair.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

const std::string imagePath = std::string(TESSARINE_FIXTURES) + "/decb/splinter_decb.dsk";
constexpr int ioTimeoutMilliseconds = 5000;

bool writeAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readExactly(int fd, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        pollfd waiting{fd, POLLIN, 0};
        int ready = ::poll(&waiting, 1, ioTimeoutMilliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        ssize_t n = ::read(fd, into + done, count - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

struct Result {
    long reads = 0;
    double seconds = 0;
    bool ok = true;
    std::string failure;
    // Processor time the main thread (the host and its transport) spent while serving: in the
    // program itself, and in the kernel on its behalf (system calls, the terminal layer).
    double hostUserSeconds = 0;
    double hostSystemSeconds = 0;
};

struct ThreadTimes {
    double user = 0;
    double system = 0;
};

ThreadTimes threadTimes() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// The guest's loop: READEX after READEX over the descriptor until the time is up.
Result playGuest(int fd, const Bytes& image, double seconds) {
    Result result;
    const std::size_t sectors = image.size() / 256;
    std::uint8_t sector[256];
    std::uint8_t status = 0;
    auto start = Clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    for (std::size_t lsn = 0; Clock::now() < end; lsn = (lsn + 1) % sectors) {
        Bytes frame{0xD2, 0, 0, static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)};
        if (!writeAll(fd, frame) || !readExactly(fd, sector, 256)) {
            result.ok = false;
            result.failure = "no sector for LSN " + std::to_string(lsn);
            break;
        }
        if (!std::equal(sector, sector + 256, image.begin() + static_cast<std::ptrdiff_t>(lsn * 256))) {
            result.ok = false;
            result.failure = "wrong bytes in LSN " + std::to_string(lsn);
            break;
        }
        std::uint16_t sum = TessarineHost::compute16BitChecksum(ByteView(sector, 256));
        if (!writeAll(fd, {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)}) ||
            !readExactly(fd, &status, 1) || status != 0) {
            result.ok = false;
            result.failure = "bad status for LSN " + std::to_string(lsn);
            break;
        }
        ++result.reads;
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// Runs the guest on a thread of its own while the event loop serves the host, until it is done.
Result runWhileServing(QCoreApplication& app, const std::function<Result()>& guest) {
    Result result;
    ThreadTimes before = threadTimes();
    std::thread thread([&] {
        result = guest();
        QMetaObject::invokeMethod(
            &app, [&app] { app.quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    thread.join();
    ThreadTimes after = threadTimes();
    result.hostUserSeconds = after.user - before.user;
    result.hostSystemSeconds = after.system - before.system;
    return result;
}

void print(const char* name, const Result& result) {
    if (!result.ok) {
        std::printf("%-32s FAILED: %s\n", name, result.failure.c_str());
        return;
    }
    double cpu = result.hostUserSeconds + result.hostSystemSeconds;
    std::printf("%-36s %7ld reads in %.2f s = %8.1f reads/s; host thread busy %3.0f%% (%5.1f us per read)\n",
                name, result.reads, result.seconds, result.reads / result.seconds, 100 * cpu / result.seconds,
                1e6 * cpu / result.reads);
}

Result benchSerial(QCoreApplication& app, EngineEnvironment& environment, const Bytes& image,
                   double seconds) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessarine-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {0, 0, false, "no temporary folder"};
    }
    QString folder = QString::fromStdString(pattern);
    Result result{0, 0, false, "socat did not start"};
    SocatPair pair(folder + "/A", folder + "/B");
    if (pair.start()) {
        TessarineSerialDriver driver(environment.hostEnvironment(), environment.serialPorts);
        driver.host().insertVirtualDisk(0, imagePath);
        driver.configure(pair.linkA(), TessarineSerialDriver::defaultBaudRate, false);
        driver.connect();
        int guest = ::open(QFile::encodeName(pair.linkB()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (!driver.isConnected() || guest < 0) {
            result.failure = "the pseudo-terminals could not be opened";
        } else {
            result = runWhileServing(app, [&] { return playGuest(guest, image, seconds); });
        }
        if (guest >= 0) {
            ::close(guest);
        }
        driver.stop();
    }
    pair.stop();
    ::rmdir(pattern.c_str());
    return result;
}

// The serial driver on one pseudo-terminal without socat: the host opens the terminal's device
// (/dev/pts/N) and the guest plays on its master side, as a real serial line has one device.
Result benchSinglePty(QCoreApplication& app, EngineEnvironment& environment, const Bytes& image,
                      double seconds) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0) {
            ::close(master);
        }
        return {0, 0, false, "no pseudo-terminal"};
    }
    termios settings{};
    ::tcgetattr(master, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(master, TCSANOW, &settings);
    QString device = QString::fromLocal8Bit(::ptsname(master));
    TessarineSerialDriver driver(environment.hostEnvironment(), environment.serialPorts);
    driver.host().insertVirtualDisk(0, imagePath);
    driver.configure(device, TessarineSerialDriver::defaultBaudRate, false);
    driver.connect();
    Result result{0, 0, false, "the terminal could not be opened"};
    if (driver.isConnected()) {
        result = runWhileServing(app, [&] { return playGuest(master, image, seconds); });
    }
    driver.stop();
    ::close(master);
    return result;
}

// The same exchanges through a socat pair with no host at all: a bare responder thread on link A
// answers from the image. This is the floor the pair itself sets on this machine.
Result benchBarePair(const Bytes& image, double seconds) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessarine-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {0, 0, false, "no temporary folder"};
    }
    QString folder = QString::fromStdString(pattern);
    Result result{0, 0, false, "socat did not start"};
    {
        SocatPair pair(folder + "/A", folder + "/B");
        if (pair.start()) {
            int host = ::open(QFile::encodeName(pair.linkA()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            int guest = ::open(QFile::encodeName(pair.linkB()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (host >= 0 && guest >= 0) {
                std::thread responder([&] {
                    std::uint8_t frame[5];
                    std::uint8_t checksum[2];
                    const std::size_t sectors = image.size() / 256;
                    while (readExactly(host, frame, 5)) {
                        std::size_t lsn = ((std::size_t{frame[3]} << 8) | frame[4]) % sectors;
                        Bytes sector(image.begin() + static_cast<std::ptrdiff_t>(lsn * 256),
                                     image.begin() + static_cast<std::ptrdiff_t>(lsn * 256 + 256));
                        if (!writeAll(host, sector) || !readExactly(host, checksum, 2) ||
                            !writeAll(host, Bytes{0})) {
                            break;
                        }
                    }
                });
                result = playGuest(guest, image, seconds);
                // Ending the pair ends the responder's wait.
                pair.stop();
                responder.join();
            } else {
                result.failure = "the pseudo-terminals could not be opened";
            }
            for (int fd : {host, guest}) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    ::rmdir(pattern.c_str());
    return result;
}

Result benchTCP(QCoreApplication& app, EngineEnvironment& environment, const Bytes& image, double seconds) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        return {0, 0, false, "no loopback listener"};
    }
    TessarineTCPDriver driver(environment.hostEnvironment());
    driver.host().insertVirtualDisk(0, imagePath);
    driver.configure(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), false);
    driver.connect();
    Result result = runWhileServing(app, [&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, ioTimeoutMilliseconds) <= 0) {
            return Result{0, 0, false, "the host did not connect"};
        }
        int guest = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (guest < 0) {
            return Result{0, 0, false, "accept failed"};
        }
        int one = 1;
        ::setsockopt(guest, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Result played = playGuest(guest, image, seconds);
        ::close(guest);
        return played;
    });
    driver.stop();
    ::close(listener);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: transport_bench [SECONDS]\n");
        return 2;
    }
    std::ifstream in(imagePath, std::ios::binary);
    Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < 256) {
        std::fprintf(stderr, "transport_bench: cannot read %s\n", imagePath.c_str());
        return 1;
    }

    EngineEnvironment environment;
    std::printf("READEX round trips (request, 256 bytes, checksum, status), %.1f s each:\n", seconds);
    Result tcp = benchTCP(app, environment, image, seconds);
    print("TCP loopback (TessarineTCPDriver)", tcp);
    Result serial = benchSerial(app, environment, image, seconds);
    print("serial pty (TessarineSerialDriver)", serial);
    Result single = benchSinglePty(app, environment, image, seconds);
    print("serial, one pty (no socat)", single);
    Result bare = benchBarePair(image, seconds);
    if (bare.ok) {
        std::printf("%-36s %7ld reads in %.2f s = %8.1f reads/s\n", "socat pty pair alone (no host)",
                    bare.reads, bare.seconds, bare.reads / bare.seconds);
    }
    if (tcp.ok && serial.ok && tcp.reads > 0 && serial.reads > 0) {
        double ratio = (tcp.reads / tcp.seconds) / (serial.reads / serial.seconds);
        std::printf("TCP / serial (socat pair) reads per second: %.2f (target: at most 2)\n", ratio);
        if (single.ok && single.reads > 0) {
            std::printf("TCP / serial (one pty) reads per second: %.2f\n",
                        (tcp.reads / tcp.seconds) / (single.reads / single.seconds));
        }
        std::printf("line limits: 57600 baud ~21.8 reads/s, 115200 baud ~43.6 reads/s\n");
    }
    return tcp.ok && serial.ok ? 0 : 1;
}
