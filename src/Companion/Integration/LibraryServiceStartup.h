#pragma once

#include "Companion/CompanionConfiguration.h"
#include "common/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

// Makes sure the companion application's library service answers before the library window opens:
// the identity check of the companion's executable (off the main thread), one "capabilities"
// handshake with the version rule, and, when no service answers, a launch of the companion in the
// background with the single argument "--companion-service" and a wait of up to 45 seconds with a
// handshake every 0.1 s. The clock, the sleep, the launch and the configuration are ports, so tests
// run the wait on injected time against the companion double.
class LibraryServiceStartup {
  public:
    static constexpr double handshakeTimeout = 120;
    static constexpr double startupTimeout = 45;
    static constexpr double retryInterval = 0.1;
    static inline const QString serviceArgument = QStringLiteral("--companion-service");
    static constexpr const char* versionMismatch =
        "Update Yarrow Rozo and Tessarine together to matching versions.";

    struct Ports {
        // The service's configuration (its time-out is lowered per handshake); throws when there is none.
        std::function<CompanionTransport::Configuration()> configuration;
        // This program's short version, which the service's productVersion must equal.
        std::optional<QString> shortVersion;
        // Checks the companion application's desktop entry; throws untrustedPeer. Runs off the main thread.
        std::function<void(const std::string& desktopEntry)> validate;
        // Starts the executable the entry names with these arguments, without waiting for it; throws
        // CompanionLibraryFailure with the system's text when it cannot be started.
        std::function<void(const std::string& desktopEntry, const QStringList& arguments)> launch;
        // Seconds of a monotonic clock, and a sleep.
        std::function<double()> now;
        std::function<QCoro::Task<void>(double seconds)> sleep;

        // The program's own: the production configuration, the build's version, the executable-identity
        // check, a detached process, the uptime clock and a sleep on the event loop.
        static Ports standard(std::optional<QString> shortVersion);
    };

    explicit LibraryServiceStartup(Ports ports) : ports_(std::move(ports)) {}

    // Returns when the service is ready; throws the failure that ended the opening (its user text is
    // the notice). Main thread.
    QCoro::Task<> ensureLibraryService(std::string desktopEntry,
                                       common::CancellationSource cancellation = {}) const;
    // One "capabilities" exchange within the bound with the service of the companion application that
    // the desktop entry names (the service is checked against that entry); throws transport failures,
    // decoding errors or the version mismatch.
    QCoro::Task<> handshake(std::string desktopEntry, double timeout,
                            common::CancellationSource cancellation = {}) const;

  private:
    Ports ports_;
};
