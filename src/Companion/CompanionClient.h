#pragma once

#include "Companion/CompanionConfiguration.h"
#include "common/CancellationToken.h"
#include "common/Outcome.h"
#include "platform/OffThread.h"

#include <QByteArray>
#include <QFuture>

#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

namespace CompanionTransport {

// Calls the companion's service: one fresh connection per request, the service's identity checked before
// anything is written, one request frame out and one response frame in. Holds nothing between calls.
// The pool of the companion's blocking requests.
platform::WorkPool& requestPool();

class Client {
  public:
    explicit Client(Configuration configuration);

    const Configuration& configuration() const { return configuration_; }

    // Blocking; never call it on the main thread. Throws Failure, Cancelled, std::system_error or
    // DecodingError.
    QByteArray request(const std::string& method, const QByteArray& payload,
                       const common::CancellationSource& cancellation = common::CancellationSource()) const;

    // Runs request() on a worker thread; the future carries its result or its error.
    QFuture<common::Outcome<QByteArray>>
    start(const std::string& method, const QByteArray& payload,
          const common::CancellationSource& cancellation = common::CancellationSource()) const;
    // The same, and the answer decoded on that worker too, so that a large answer (up to 24 MiB) is
    // never decoded on the main thread; the future carries the decoded value or the first error.
    template <typename Value>
    QFuture<common::Outcome<Value>>
    startDecoded(const std::string& method, const QByteArray& payload,
                 std::function<Value(const QByteArray&)> decode,
                 const common::CancellationSource& cancellation = common::CancellationSource()) const {
        return platform::offThread(
            requestPool(), [client = *this, method, payload, cancellation, decode = std::move(decode)] {
                return decode(client.request(method, payload, cancellation));
            });
    }
    QCoro::Task<QByteArray>
    requestAsync(std::string method, QByteArray payload,
                 common::CancellationSource cancellation = common::CancellationSource()) const;

  private:
    Configuration configuration_;
};

// The retry loop used after launching the companion: probes until one succeeds, retrying only while the
// service is unavailable, and fails with startupTimedOut when the time is up. Seconds throughout.
struct ServiceWait {
    std::function<double()> now;
    std::function<QCoro::Task<void>(double seconds)> sleep;
    std::function<QCoro::Task<void>(double remaining)> probe;
};
QCoro::Task<void> waitForService(double timeout, double retryInterval, ServiceWait wait,
                                 common::CancellationSource cancellation = common::CancellationSource());
// Seconds of a monotonic clock and a sleep on the event loop.
double uptimeSeconds();
QCoro::Task<void> sleepSeconds(double seconds);

} // namespace CompanionTransport
