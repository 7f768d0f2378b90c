/*
 * Sends a request to the companion over a Unix domain socket and waits for the answer. request()
 * checks its arguments, ties the cancellation to a Connection and runs exchange(), which checks
 * the endpoint, connects, authenticates the peer and then swaps one frame each way. start() and
 * requestAsync() take the same path on a worker of the companion pool. waitForService() stands
 * apart: it repeats a probe supplied by its caller until the service is available.
 */
#include "Companion/CompanionClient.h"

#include "Companion/CompanionConnection.h"
#include "Companion/CompanionEndpoint.h"
#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionFrame.h"
#include "Companion/CompanionPeerIdentity.h"

#include "platform/OffThread.h"

#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>
#include <sys/socket.h>
#include <thread>

namespace CompanionTransport {

// Companion calls block for up to their deadline; they get a pool of their own so that they never
// starve the application's other work. A call still waiting when the program ends is given up with
// the pools' drain.
platform::WorkPool& requestPool() {
    return platform::WorkPool::companion();
}

namespace {

Deadline deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

void connectBefore(int fd, const std::string& path, Deadline deadline, const Connection& state) {
    sockaddr_un address = Endpoint::unixAddress(path);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return;
        }
        // The connection is under way on a non-blocking socket; the second loop waits for its
        // outcome.
        if (errno == EINPROGRESS) {
            break;
        }
        if (errno != EAGAIN && errno != EINTR) {
            throw Failure(FailureKind::unavailable);
        }
        // A local socket whose listener's queue is full refuses with EAGAIN and never completes later:
        // try again shortly, within the same deadline and cancellation.
        if (state.isCancelled())
            throw Cancelled();
        if (!(std::chrono::steady_clock::now() < deadline))
            throw Failure(FailureKind::timedOut);
        ::poll(nullptr, 0, 10);
    }
    if (state.isCancelled()) {
        throw Cancelled();
    }
    for (;;) {
        if (!(std::chrono::steady_clock::now() < deadline))
            throw Failure(FailureKind::timedOut);
        // Waits in slices of 100 ms, so that a cancellation or the deadline is noticed soon even
        // when nothing happens on the socket.
        pollfd entry{fd, POLLOUT, 0};
        int result = ::poll(&entry, 1, 100);
        if (result > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // Being writable does not prove success, because a failed connect also wakes the poll;
            // SO_ERROR holds the actual outcome.
            if (!(entry.revents & POLLOUT) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
                error != 0) {
                throw Failure(FailureKind::unavailable);
            }
            return;
        }
        if (result < 0 && errno != EINTR)
            throw Failure(FailureKind::unavailable);
        if (state.isCancelled())
            throw Cancelled();
    }
}

QByteArray exchange(const Configuration& configuration, const std::string& method, const QByteArray& payload,
                    Connection& state) {
    int fd = Endpoint::makeSocket();
    // The state learns the descriptor before the first step that can wait, so a cancel from
    // another thread finds it there.
    state.attach(fd);
    Endpoint::checkDirectory(configuration.directory, false);
    Endpoint::checkSocket(configuration.socketPath());
    // One point in time for connecting, writing and reading together: with a timeout of 5 seconds,
    // a connect that takes 2 leaves 3 for the rest.
    Deadline deadline = deadlineAfter(configuration.timeout);
    connectBefore(fd, configuration.socketPath(), deadline, state);
    authenticate(fd, configuration, configuration.serverBundleIDs);

    Request request;
    request.id = common::Uuid::random();
    request.method = method;
    request.payload = payload;
    Frame::write(request.encode(), fd, deadline, state);
    Response response = Response::decode(Frame::read(fd, deadline, state));
    if (response.version != 1)
        throw Failure(FailureKind::unsupportedVersion);
    // The id was drawn at random for this request, so an answer to another one is refused before
    // its error or payload is looked at.
    if (response.id != request.id)
        throw Failure(FailureKind::malformedFrame);
    if (response.error)
        throw Failure::remote(*response.error);
    if (!response.payload)
        throw Failure(FailureKind::malformedFrame);
    if (static_cast<std::size_t>(response.payload->size()) > maximumPayload) {
        throw Failure(FailureKind::malformedFrame);
    }
    return *response.payload;
}

} // namespace

Client::Client(Configuration configuration) : configuration_(std::move(configuration)) {}

QByteArray Client::request(const std::string& method, const QByteArray& payload,
                           const common::CancellationSource& cancellation) const {
    if (method.empty() || method.size() > maximumMethodBytes) {
        throw Failure(FailureKind::malformedFrame);
    }
    if (static_cast<std::size_t>(payload.size()) > maximumPayload) {
        throw Failure(FailureKind::tooLarge);
    }
    // Shared with the cancel action below, which holds its own reference and so can still use the
    // state if it runs while this call is ending.
    auto state = std::make_shared<Connection>();
    auto onCancel = cancellation.token().onCancel([state] { state->cancel(); });
    cancellation.throwIfCancelled();
    try {
        QByteArray result = exchange(configuration_, method, payload, *state);
        state->finish();
        return result;
    } catch (const std::exception&) { // a failed exchange: told as a cancellation when it was cancelled
        // Read before finish(). A cancel can surface in the exchange as some other failure, and
        // the caller should see Cancelled instead of that side effect.
        bool cancelled = state->isCancelled();
        state->finish();
        if (cancelled) {
            throw Cancelled();
        }
        throw;
    }
}

QFuture<common::Outcome<QByteArray>> Client::start(const std::string& method, const QByteArray& payload,
                                                   const common::CancellationSource& cancellation) const {
    return startDecoded<QByteArray>(
        method, payload, [](const QByteArray& answer) { return answer; }, cancellation);
}

// The arguments are taken by value, so the coroutine owns them across its suspension and does not
// depend on the caller's objects.
QCoro::Task<QByteArray> Client::requestAsync(std::string method, QByteArray payload,
                                             common::CancellationSource cancellation) const {
    QCoro::Task<QByteArray> pending = platform::valueOf(start(method, payload, cancellation));
    QByteArray result = co_await pending;
    co_return result;
}

double uptimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> sleepSeconds(double seconds) {
    QTimer timer;
    timer.setSingleShot(true);
    // Fractions of a millisecond are cut off: 0.25 seconds gives 250 ms, 0.0004 gives 0.
    timer.start(std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
    auto fired = qCoro(timer).waitForTimeout();
    co_await fired;
}

QCoro::Task<void> waitForService(double timeout, double retryInterval, ServiceWait wait,
                                 common::CancellationSource cancellation) {
    const double start = wait.now();
    for (;;) {
        cancellation.throwIfCancelled();
        if (!(start + timeout > wait.now())) {
            throw Failure(FailureKind::startupTimedOut);
        }
        bool unavailable = false;
        {
            // Each probe is told only the time that is left, not the full timeout.
            auto probing = wait.probe(start + timeout - wait.now());
            try {
                co_await probing;
                co_return;
            } catch (const Failure& failure) {
                // Any other failure means that waiting would not help, so it goes to the caller at
                // once.
                if (failure.kind() != FailureKind::unavailable) {
                    throw;
                }
                // Only noted here, because C++ does not allow co_await inside a catch handler; the
                // pause follows after it.
                unavailable = true;
            }
        }
        if (unavailable) {
            double remaining = start + timeout - wait.now();
            if (!(remaining > 0)) {
                throw Failure(FailureKind::startupTimedOut);
            }
            // Never sleeps past the end: with a timeout of 10 seconds and an interval of 0.5, a
            // probe failing at 9.8 leads to a sleep of 0.2, after which the check at the top of
            // the loop gives up.
            auto sleeping = wait.sleep(std::min(remaining, retryInterval));
            co_await sleeping;
        }
    }
}

} // namespace CompanionTransport
