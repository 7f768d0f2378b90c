// Sequential sector reads over loopback TCP through the whole host as the application runs it
// (host_harness: TCP transport, Qt event loop, a real drive), next to a raw loopback TCP echo of
// the same exchange in the same run: request (5 bytes) -> 256 bytes, checksum (2 bytes) -> status
// (1 byte). A third peer, the loop echo, is the raw echo served from a Qt event loop the way the
// driver reads, and splits the difference: what waiting in the event loop costs, and what the
// host's own work costs on top. Prints round trips per second and the median round trip of each,
// and the CPU time each peer process spent per round trip (which a loaded machine changes less
// than the times).
//
//   tcp_loopback_bench [ROUND_TRIPS]

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FakeGuest.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Round-trip times of one side, in microseconds.
struct Samples {
    std::vector<double> microseconds;

    double perSecond() const {
        double total = 0;
        for (double t : microseconds) {
            total += t;
        }
        return total > 0 ? microseconds.size() / (total / 1e6) : 0;
    }
    double median() const {
        auto sorted = microseconds;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                         sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

// Times `count` READEX exchanges from the guest's side. False when one fails.
bool measure(FakeGuest& guest, int count, Samples& samples) {
    for (int i = 0; i < count; ++i) {
        auto before = Clock::now();
        auto read = guest.readSector(0, static_cast<std::uint32_t>(i % 600));
        if (!read || read->status != 0) {
            return false;
        }
        samples.microseconds.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    return true;
}

bool readExactly(int fd, std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::recv(fd, buffer + done, count - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Connects to the guest like the host does. -1 when it cannot.
int connectToGuest(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

constexpr std::size_t requestSize = 5;
constexpr std::size_t checksumSize = 2;
const std::uint8_t sector[256] = {};

// The status byte an echo answers a checksum with: the checksum decides its value.
std::uint8_t statusFor(const std::uint8_t* checksum) {
    return (checksum[0] | checksum[1]) == 0 ? 0 : 244;
}

// The raw echo: answers each 5-byte request with 256 bytes and each 2-byte checksum with a status
// byte, doing no other work; it waits for each in recv().
void echoPeer(std::uint16_t port) {
    int fd = connectToGuest(port);
    if (fd < 0) {
        return;
    }
    std::uint8_t request[requestSize];
    std::uint8_t checksum[checksumSize];
    while (readExactly(fd, request, requestSize)) {
        if (::send(fd, sector, sizeof sector, MSG_NOSIGNAL) != sizeof sector ||
            !readExactly(fd, checksum, checksumSize)) {
            break;
        }
        std::uint8_t status = statusFor(checksum);
        if (::send(fd, &status, 1, MSG_NOSIGNAL) != 1) {
            break;
        }
    }
    ::close(fd);
}

// The same echo served from a Qt event loop the way the TCP driver reads: a socket notifier on the
// descriptor, one recv() of at most 1024 bytes per readiness, each reply written straight with
// send(). Its difference to the raw echo is what waiting in the event loop (poll, then recv) costs.
void loopEchoPeer(std::uint16_t port) {
    int fd = connectToGuest(port);
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        return;
    }
    int argc = 1;
    char name[] = "tcp_loop_echo";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    std::vector<std::uint8_t> pending;
    bool expectingRequest = true;
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            return;
        }
        if (count <= 0) {
            notifier.setEnabled(false);
            app.quit();
            return;
        }
        pending.insert(pending.end(), buffer, buffer + count);
        for (;;) {
            const std::size_t frame = expectingRequest ? requestSize : checksumSize;
            if (pending.size() < frame) {
                return;
            }
            if (expectingRequest) {
                ::send(fd, sector, sizeof sector, MSG_NOSIGNAL);
            } else {
                std::uint8_t status = statusFor(pending.data());
                ::send(fd, &status, 1, MSG_NOSIGNAL);
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frame));
            expectingRequest = !expectingRequest;
        }
    });
    app.exec();
    ::close(fd);
}

// Each peer runs in a process of its own, so that every side of the comparison pays the same
// switches between processes.
pid_t startPeer(void (*peer)(std::uint16_t), std::uint16_t port) {
    pid_t pid = ::fork();
    if (pid == 0) {
        peer(port);
        ::_exit(0);
    }
    return pid;
}

pid_t startHarness(std::uint16_t port, const std::string& image) {
    std::string endpoint = "127.0.0.1:" + std::to_string(port);
    std::string drive = "0=" + image;
    std::vector<char*> argv = {const_cast<char*>(HOST_HARNESS_PATH),
                               const_cast<char*>("--tcp"),
                               endpoint.data(),
                               const_cast<char*>("--drive"),
                               drive.data(),
                               nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, HOST_HARNESS_PATH, nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (count < 1) {
        std::fprintf(stderr, "usage: tcp_loopback_bench [ROUND_TRIPS]\n");
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);

    auto image = std::filesystem::temp_directory_path() /
                 ("tessarine-tcp-bench-" + std::to_string(::getpid()) + ".dsk");
    {
        std::vector<char> bytes(161280);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 13 + i / 256);
        }
        std::ofstream(image, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // The two are measured in alternating rounds, so that the load of the machine weighs on both
    // alike.
    FakeGuest echoGuest;
    FakeGuest loopGuest;
    FakeGuest hostGuest;
    pid_t echoPid = startPeer(echoPeer, echoGuest.port());
    pid_t loopPid = startPeer(loopEchoPeer, loopGuest.port());
    pid_t hostPid = startHarness(hostGuest.port(), image.string());
    bool ok = echoPid > 0 && loopPid > 0 && hostPid > 0 && echoGuest.acceptHost() && loopGuest.acceptHost() &&
              hostGuest.acceptHost();
    Samples echo;
    Samples loop;
    Samples host;
    Samples warmUp;
    constexpr int warmUpCount = 500;
    ok = ok && measure(echoGuest, warmUpCount, warmUp) && measure(loopGuest, warmUpCount, warmUp) &&
         measure(hostGuest, warmUpCount, warmUp);
    constexpr int rounds = 10;
    for (int round = 0; ok && round < rounds; ++round) {
        ok = measure(echoGuest, count / rounds, echo) && measure(loopGuest, count / rounds, loop) &&
             measure(hostGuest, count / rounds, host);
    }
    // Each peer ends with its connection.
    echoGuest.closeConnection();
    loopGuest.closeConnection();
    hostGuest.closeConnection();
    auto reap = [](pid_t pid) {
        int status = 0;
        rusage usage{};
        if (pid > 0) {
            ::wait4(pid, &status, 0, &usage);
        }
        return usage;
    };
    const rusage echoUsage = reap(echoPid);
    const rusage loopUsage = reap(loopPid);
    const rusage hostUsage = reap(hostPid);
    std::filesystem::remove(image);
    if (!ok) {
        std::fprintf(stderr, "tcp_loopback_bench: an exchange failed\n");
        return 1;
    }
    std::printf("TCP loopback, %zu sequential READEX round trips each (5 -> 256, 2 -> 1 bytes):\n",
                host.microseconds.size());
    std::printf("  raw echo:      %9.0f round trips/s, median %6.1f us\n", echo.perSecond(), echo.median());
    std::printf("  loop echo:     %9.0f round trips/s, median %6.1f us\n", loop.perSecond(), loop.median());
    std::printf("  host_harness:  %9.0f round trips/s, median %6.1f us\n", host.perSecond(), host.median());
    // Every peer served the warm-up and the measured round trips.
    const double exchanges = static_cast<double>(host.microseconds.size() + warmUpCount);
    auto cpuPerRoundTrip = [exchanges](const rusage& usage) {
        const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return seconds * 1e6 / exchanges;
    };
    std::printf("  CPU per round trip: raw echo %.1f us, loop echo %.1f us, host_harness %.1f us (start-up "
                "included)\n",
                cpuPerRoundTrip(echoUsage), cpuPerRoundTrip(loopUsage), cpuPerRoundTrip(hostUsage));
    // Round trips per second weigh every stall of a loaded machine; the medians show the usual case.
    auto ratios = [](const char* label, const Samples& peer, const Samples& base, const char* meaning) {
        std::printf("  %-14s %6.1f %% (medians %5.1f %%)   %s\n", label,
                    100.0 * peer.perSecond() / base.perSecond(), 100.0 * base.median() / peer.median(),
                    meaning);
    };
    ratios("loop / echo:", loop, echo, "(waiting in the event loop instead of in recv)");
    ratios("host / loop:", host, loop, "(the host's own work on the event loop)");
    ratios("host / echo:", host, echo, "(target >= 90 %, median < 100 us)");
    return 0;
}
