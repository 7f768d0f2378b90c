#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/un.h>

namespace CompanionTransport {

// The longest socket path: its bytes and a terminating NUL fit in 104 bytes.
inline constexpr std::size_t maximumSocketPathBytes = 103;

// Identity of a socket file: its (device, inode) pair.
struct SocketIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const SocketIdentity&, const SocketIdentity&) = default;
};

// Checks and plumbing of the private folder and its socket files. Failures are thrown as Failure cases
// or as std::system_error carrying the errno of a failed system call.
namespace Endpoint {

// The folder must be a directory (not a link) of the effective user with permission bits 0700.
void checkDirectory(const std::string& directory, bool create);
// The socket file must be a socket (not a link) of the effective user with permission bits 0600;
// throws unavailable when nothing is there.
void checkSocket(const std::string& path);
// A new local stream socket, non-blocking and close-on-exec (sends use MSG_NOSIGNAL).
int makeSocket();
void configureSocket(int fd);
// Throws unsafeEndpoint for a path over 103 bytes.
sockaddr_un unixAddress(const std::string& path);
// Throws std::system_error for the current errno when result is negative.
int checked(int result);
// Removes a socket file whose server is gone; throws busy when a server still answers there.
void removeStaleSocket(const std::string& path);

} // namespace Endpoint

// The lock file a server holds while it owns a socket name; never deleted.
class EndpointLock {
  public:
    // Opens (creating it 0600) and locks path without waiting: unsafeEndpoint when it cannot be opened or
    // is not a private regular file of ours, busy when another process holds it.
    explicit EndpointLock(const std::string& path);
    ~EndpointLock();
    EndpointLock(const EndpointLock&) = delete;
    EndpointLock& operator=(const EndpointLock&) = delete;

    void release();

  private:
    int fd_ = -1;
};

} // namespace CompanionTransport
