/*
 * Listens on a Unix socket and answers at most one request on each accepted connection. An accept
 * thread polls the listening socket together with an eventfd through which stop() wakes it, and
 * hands connections to detached threads that run serve(): check the peer, read a frame, respond,
 * finish. In respond() the handler gets a further thread while the serving thread watches the
 * peer, the deadline and cancellation. stateLock_ guards the connection table, the free slots and
 * the stop flag, threadsLock_ the count of serving threads, peerLock_ the replaceable desktop
 * entry; no two of them are held together.
 */
#include "Companion/CompanionServer.h"
#include "platform/UserMessage.h"

#include "Companion/CompanionConnection.h"
#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionFrame.h"
#include "Companion/CompanionJSON.h"
#include "Companion/CompanionPeerIdentity.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace CompanionTransport {

namespace {

constexpr int listenBacklog = 8;

// Counts on the steady clock, so a change of the wall clock moves no deadline. Fractions count:
// 0.25 gives a point 250 ms from now.
Deadline deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(seconds));
}

// The outcome of the handler, handed from its thread to the serving thread.
struct HandlerOutcome {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock together with bytes and error; once it is true, those two are final.
    bool done = false;
    QByteArray bytes;
    std::optional<std::string> error;
};

} // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx) and cuts just before the one
// that would exceed the count. With count 2, the four bytes of "aéb" give "aé": 'a' and the first
// byte of 'é' are counted, its second byte is skipped, and 'b' at index 3 ends the text there. A
// text with no more than count characters comes back whole.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count) {
                return text.substr(0, i);
            }
            ++characters;
        }
    }
    return text;
}

Server::Server(Configuration configuration, Handler handler)
    : configuration_(std::move(configuration)), handler_(std::move(handler)),
      peerDesktopEntry_(configuration_.peerDesktopEntry) {
    Endpoint::checkDirectory(configuration_.directory, true);
    // Taken before the old socket is removed, so that the name is touched only by the holder of
    // the lock.
    lock_.emplace(configuration_.lockPath());
    try {
        Endpoint::removeStaleSocket(configuration_.socketPath());
        listenFD_ = Endpoint::makeSocket();
        sockaddr_un address = Endpoint::unixAddress(configuration_.socketPath());
        Endpoint::checked(::bind(listenFD_, reinterpret_cast<const sockaddr*>(&address), sizeof address));
        if (::chmod(configuration_.socketPath().c_str(), 0600) != 0) {
            throw Failure(FailureKind::unsafeEndpoint);
        }
        struct stat status {};
        if (::lstat(configuration_.socketPath().c_str(), &status) != 0) {
            throw Failure(FailureKind::unsafeEndpoint);
        }
        // Remembers which file on disk is ours, so that removeOwnedEndpoint() can tell it from a
        // socket that later took the same path.
        endpoint_ = SocketIdentity{status.st_dev, status.st_ino};
        Endpoint::checked(::listen(listenFD_, listenBacklog));
        wakeFD_ = Endpoint::checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        // Started last, because the thread reads both descriptors without a lock.
        acceptThread_ = std::thread([this] { acceptLoop(); });
    } catch (const std::exception&) { // a refused endpoint, a failed system call or thread start
        // The destructor does not run for an object whose constructor throws, so what was taken is
        // released here by hand, with the lock after the socket name it protects.
        if (listenFD_ >= 0)
            ::close(listenFD_);
        if (wakeFD_ >= 0)
            ::close(wakeFD_);
        listenFD_ = wakeFD_ = -1;
        removeOwnedEndpoint();
        lock_.reset();
        throw;
    }
}

void Server::setPeerDesktopEntry(std::string desktopEntry) {
    std::lock_guard guard(peerLock_);
    peerDesktopEntry_ = std::move(desktopEntry);
}

Server::~Server() {
    stop();
    // stop() returns early when it has already run, so the wait stands here: serving threads are
    // detached and use this object until threadEnded() has counted them out.
    std::unique_lock guard(threadsLock_);
    threadsEnded_.wait(guard, [this] { return runningThreads_ == 0; });
}

void Server::stop() {
    std::vector<std::shared_ptr<Connection>> snapshot;
    {
        std::lock_guard guard(stateLock_);
        if (stopped_) {
            return;
        }
        // Set under the same lock under which acceptPending() registers connections: a connection
        // is either in the snapshot and cancelled below, or it finds the flag set and is dropped.
        stopped_ = true;
        for (auto& [key, record] : connections_) {
            snapshot.push_back(record);
        }
    }
    // An eventfd takes an 8-byte integer. Nothing reads it back, so the descriptor stays readable
    // and the accept thread sees it even if it was not in poll() at this moment.
    std::uint64_t one = 1;
    (void)::write(wakeFD_, &one, sizeof one);
    // The accept thread must have ended before the descriptors it polls are closed, since a closed
    // number can be reused for another file.
    if (acceptThread_.joinable() && acceptThread_.get_id() != std::this_thread::get_id()) {
        acceptThread_.join();
    }
    ::close(listenFD_);
    ::close(wakeFD_);
    listenFD_ = wakeFD_ = -1;
    for (auto& record : snapshot) {
        record->cancel();
    }
    // The name goes before the lock, so that a successor that gets the lock does not have its own
    // new socket name confused with this one.
    removeOwnedEndpoint();
    lock_.reset();
}

void Server::acceptLoop() {
    for (;;) {
        pollfd entries[2] = {{listenFD_, POLLIN, 0}, {wakeFD_, POLLIN, 0}};
        int result = ::poll(entries, 2, -1);
        // An interrupted poll leaves both revents at zero, so that round falls through to the stop
        // check and polls again.
        if (result < 0 && errno != EINTR) {
            return;
        }
        // Looked at before the listening socket, so a stopping server takes no further clients.
        if (entries[1].revents) {
            return;
        }
        if (entries[0].revents & POLLIN) {
            acceptPending();
        }
        std::lock_guard guard(stateLock_);
        if (stopped_) {
            return;
        }
    }
}

void Server::acceptPending() {
    for (;;) {
        int fd = ::accept4(listenFD_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        {
            std::lock_guard guard(stateLock_);
            if (freeSlots_ == 0) {
                ::close(fd);
                continue;
            }
            // The slot is taken before the connection is set up. Each way out has to give it back
            // once: the failed setup and the stop check below do so directly, a registered
            // connection through finish().
            --freeSlots_;
        }
        auto record = std::make_shared<Connection>();
        common::Uuid key = common::Uuid::random();
        try {
            Endpoint::configureSocket(fd);
        } catch (const std::system_error&) {
            ::close(fd);
            std::lock_guard guard(stateLock_);
            ++freeSlots_;
            continue;
        }
        record->attach(fd);
        {
            std::lock_guard guard(stateLock_);
            if (stopped_) {
                // Server::finish() cannot be used here: it would lock stateLock_ a second time,
                // and without a table entry it would not return the slot.
                record->finish();
                ++freeSlots_;
                return;
            }
            connections_.emplace(key, record);
        }
        {
            std::lock_guard guard(threadsLock_);
            // Counted before the thread starts; otherwise the destructor could see zero while a
            // thread is about to use the server.
            ++runningThreads_;
        }
        std::thread([this, key, record] {
            serve(key, record);
            threadEnded();
        }).detach();
    }
}

void Server::threadEnded() {
    std::lock_guard guard(threadsLock_);
    --runningThreads_;
    // Notified with the lock still held, so the destructor cannot wake and destroy the condition
    // variable during this call.
    threadsEnded_.notify_all();
}

void Server::serve(common::Uuid key, std::shared_ptr<Connection> record) {
    int fd = record->fd();
    std::string body;
    Deadline deadline;
    try {
        // A copy of the configuration takes the current desktop entry, so the lock is not held
        // during the identity check. A later setPeerDesktopEntry() affects only connections that
        // have not reached this point.
        Configuration checked = configuration_;
        {
            std::lock_guard guard(peerLock_);
            checked.peerDesktopEntry = peerDesktopEntry_;
        }
        // Comes before the first read, so a refused peer has none of its bytes parsed.
        authenticate(fd, checked, checked.clientBundleIDs);
        // One deadline covers reading the request, the handler and writing the response; the
        // identity check before it does not count.
        deadline = deadlineAfter(configuration_.timeout);
        body = Frame::read(fd, deadline, *record);
    } catch (const std::exception&) { // an untrusted peer, a bad or late frame, a failed system call
        // The connection is closed without an answer.
        finish(key, *record);
        return;
    }
    respond(fd, body, deadline, *record);
    finish(key, *record);
}

void Server::respond(int fd, const std::string& requestBody, Deadline deadline, Connection& record) {
    Request request;
    try {
        request = Request::decode(requestBody);
    } catch (const DecodingError&) {
        return; // not a request: closed without an answer
    }
    // Decoding settles only the form. Past this point the handler can rely on version 1, a
    // non-empty method name and both size limits.
    if (request.version != 1 || request.method.empty() || request.method.size() > maximumMethodBytes ||
        static_cast<std::size_t>(request.payload.size()) > maximumPayload) {
        return;
    }

    // The race: the handler on its own thread against the watcher here; the first to end decides.
    common::CancellationSource handlerCancellation;
    // Lets the connection set the handler's mark. The watcher below looks at both the mark and the
    // connection.
    record.setTask([handlerCancellation] { handlerCancellation.cancel(); });
    auto outcome = std::make_shared<HandlerOutcome>();
    // The request and the shared outcome are captured by value. An exception leaving a thread's
    // function would end the whole program, hence the catch for everything.
    std::thread handlerThread([this, request, handlerCancellation, outcome] {
        QByteArray bytes;
        std::optional<std::string> error;
        try {
            bytes = handler_(request.method, request.payload, handlerCancellation);
        } catch (const std::exception& failure) {
            error = userMessage(failure).toStdString();
        } catch (...) { // the handler thread's entry: any failure is answered, never lost
            error = Failure::text(FailureKind::unavailable);
        }
        std::lock_guard guard(outcome->lock);
        outcome->bytes = std::move(bytes);
        outcome->error = std::move(error);
        outcome->done = true;
        outcome->changed.notify_all();
    });

    std::optional<std::string> watcherEnding;
    for (;;) {
        {
            // Completion is tested first, so a handler that is done by the start of a round wins
            // even if the deadline has just passed.
            std::unique_lock guard(outcome->lock);
            if (outcome->done)
                break;
        }
        if (handlerCancellation.isCancelled() || record.isCancelled()) {
            watcherEnding = Cancelled::message;
            break;
        }
        if (!(std::chrono::steady_clock::now() < deadline)) {
            watcherEnding = Failure::text(FailureKind::timedOut);
            break;
        }
        char byte;
        // Looks for one byte without taking it or waiting. 0 means the peer has closed its sending
        // side, so a client must keep that open until it has its answer; 1 means data after the
        // one request, which is an error; -1 with EAGAIN is the normal case of a quiet peer.
        ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0) {
            watcherEnding = Cancelled::message;
            break;
        }
        if (peeked == 1) {
            watcherEnding = Failure::text(FailureKind::malformedFrame);
            break;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            watcherEnding = Failure::text(FailureKind::unavailable);
            break;
        }
        std::unique_lock guard(outcome->lock);
        // A finished handler wakes this at once; the other endings are noticed after about 100 ms
        // at most. The predicate covers a handler that finished since the test at the top of the
        // loop.
        outcome->changed.wait_for(guard, std::chrono::milliseconds(100), [&] { return outcome->done; });
    }
    if (watcherEnding) {
        handlerCancellation.cancel();
    }
    // Cancelling only sets a mark, so the answer, even a timeout, waits here until the handler
    // returns. After the join the outcome can be read without its lock.
    handlerThread.join();

    Response response;
    response.id = request.id;
    // The watcher's ending takes precedence, even if the handler still produced bytes while being
    // cancelled.
    if (watcherEnding) {
        response.error = firstCharacters(*watcherEnding, maximumErrorCharacters);
    } else if (outcome->error) {
        response.error = firstCharacters(*outcome->error, maximumErrorCharacters);
    } else if (static_cast<std::size_t>(outcome->bytes.size()) > maximumPayload) {
        response.error = Failure::text(FailureKind::tooLarge);
    } else {
        response.payload = outcome->bytes;
    }
    std::string encoded;
    try {
        encoded = response.encode();
    } catch (const CompanionJSON::EncodingError&) {
        return;
    }
    try {
        Frame::write(encoded, fd, deadline, record);
    } catch (const Failure&) {
        // The peer went away or stopped reading: the connection is closed all the same.
    } catch (const Cancelled&) {
    }
}

void Server::finish(const common::Uuid& key, Connection& record) {
    record.finish();
    std::lock_guard guard(stateLock_);
    // The slot returns only with the erased entry, so a second call for the same key cannot raise
    // the count above the maximum.
    if (connections_.erase(key) > 0) {
        ++freeSlots_;
    }
}

void Server::removeOwnedEndpoint() {
    if (!endpoint_) {
        return;
    }
    struct stat status {};
    // lstat does not follow a link, and the device and inode must match those recorded at binding.
    // A file that has replaced our socket is left alone.
    if (::lstat(configuration_.socketPath().c_str(), &status) == 0 && status.st_uid == ::geteuid() &&
        S_ISSOCK(status.st_mode) && status.st_dev == endpoint_->device && status.st_ino == endpoint_->inode) {
        ::unlink(configuration_.socketPath().c_str());
    }
    endpoint_.reset();
}

} // namespace CompanionTransport
