#include "app/QuitSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/BackgroundWorkEnding.h"

namespace {

// Both ends of the pipe the handler writes to ([1]); made with the first instance and kept, like
// the handlers, until the process ends.
std::array<int, 2> pipeEnds{-1, -1};
// The instance that reads the pipe now; null between instances.
QuitSignals* reader = nullptr;

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};

extern "C" void forwardSignal(int signalNumber) {
    const int savedErrno = errno;
    // A signal while the program ends shortens its waits; it never ends the process where it
    // stands.
    platform::quit::hurry();
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a pending request; losing this byte changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

bool installOnce() {
    if (pipeEnds[0] >= 0) {
        return true;
    }
    if (::pipe2(pipeEnds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    return true;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (reader || !installOnce()) {
        return;
    }
    reader = this;
    // Signals that came while no instance was reading were requests to nobody.
    unsigned char stale[64];
    while (::read(pipeEnds[0], stale, sizeof stale) > 0) {
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
}

QuitSignals::~QuitSignals() {
    if (reader == this) {
        reader = nullptr;
    }
}

void QuitSignals::drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit received(bytes[i]);
        }
    }
}
