#pragma once

#include "Companion/CompanionConfiguration.h"
#include "Companion/CompanionEndpoint.h"
#include "common/CancellationToken.h"
#include "common/Uuid.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace CompanionTransport {

class Connection;

// Serves the companion's calls on this program's own socket: owns the socket name through its lock file,
// removes a stale socket of a crashed predecessor, serves at most 4 connections at once (a fifth is closed
// at once), checks each client's identity, reads one request, runs the handler while watching the
// deadline and the peer, and writes one response.
class Server {
  public:
    // Called on a worker thread, at most once per connection; may be cancelled through the given mark
    // (client gone, deadline passed, server stopping). Its bytes become the response payload; the text of
    // an exception it throws becomes the response error.
    using Handler = std::function<QByteArray(const std::string& method, const QByteArray& payload,
                                             const common::CancellationSource&)>;

    static constexpr int maximumConnections = 4;
    static constexpr std::size_t maximumErrorCharacters = 2048;

    // Returns only when listening; throws Failure or std::system_error, releasing what it took.
    Server(Configuration configuration, Handler handler);
    // Stops, then waits until every connection has ended, so no handler outlives its server.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Stops accepting, cancels the connections being served, removes its own socket file and releases the
    // lock file. Does not wait for the connections; calling it again does nothing.
    void stop();

    const Configuration& configuration() const { return configuration_; }
    // The companion's desktop entry that clients are checked against from now on (see
    // Configuration::peerDesktopEntry); empty for the XDG application folders' entry. Any thread.
    void setPeerDesktopEntry(std::string desktopEntry);

  private:
    void acceptLoop();
    void acceptPending();
    void serve(common::Uuid key, std::shared_ptr<Connection> record);
    void respond(int fd, const std::string& requestBody, std::chrono::steady_clock::time_point deadline,
                 Connection& record);
    void finish(const common::Uuid& key, Connection& record);
    void removeOwnedEndpoint();
    void threadEnded();

    Configuration configuration_;
    Handler handler_;
    std::optional<EndpointLock> lock_;
    std::optional<SocketIdentity> endpoint_;
    int listenFD_ = -1;
    int wakeFD_ = -1;
    std::thread acceptThread_;

    std::mutex peerLock_;
    std::string peerDesktopEntry_;
    std::mutex stateLock_;
    std::map<common::Uuid, std::shared_ptr<Connection>> connections_;
    bool stopped_ = false;
    int freeSlots_ = maximumConnections;

    std::mutex threadsLock_;
    std::condition_variable threadsEnded_;
    int runningThreads_ = 0;
};

// Cuts a text to its first count characters (code points), never splitting one.
std::string firstCharacters(const std::string& text, std::size_t count);

} // namespace CompanionTransport
