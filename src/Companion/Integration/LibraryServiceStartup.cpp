/*
 * Brings the library service up in stages: an executable check on a worker, one handshake, and,
 * only when that handshake fails as unavailable, a launch followed by repeated handshakes.
 * ensureLibraryService drives the sequence and uses handshake both for the first try and as the
 * probe of the wait, so the version rule holds on either path. The clock, sleep, launch and
 * identity check come from ports_, which standard fills for the running program.
 */
#include "Companion/Integration/LibraryServiceStartup.h"

#include "Companion/CompanionCapabilities.h"
#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionClient.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionPeerIdentity.h"
#include "platform/OffThread.h"

#include <QProcess>

#include <algorithm>

using CompanionTransport::Failure;
using CompanionTransport::FailureKind;

LibraryServiceStartup::Ports LibraryServiceStartup::Ports::standard(std::optional<QString> shortVersion) {
    Ports ports;
    ports.configuration = [] { return CompanionValidation::configuration(true); };
    ports.shortVersion = std::move(shortVersion);
    ports.validate = [](const std::string& entry) {
        CompanionTransport::validateApplication(entry, {CompanionTransport::companionBundleID},
                                                std::string());
    };
    ports.launch = [](const std::string& entry, const QStringList& arguments) {
        // The executable is looked up anew at launch, against the permitted digests, and the path
        // this lookup returns is the one started.
        const auto executable = CompanionTransport::PeerIdentity::trustedExecutable(
            entry, CompanionTransport::buildPermittedExecutableDigests());
        if (!executable) {
            throw Failure(FailureKind::untrustedPeer);
        }
        QProcess process;
        process.setProgram(QString::fromStdString(*executable));
        process.setArguments(arguments);
        // The service outlives this call, so it gets the null device in place of this program's
        // standard streams.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!process.startDetached()) {
            throw CompanionLibraryFailure(process.errorString().toStdString());
        }
    };
    ports.now = CompanionTransport::uptimeSeconds;
    ports.sleep = CompanionTransport::sleepSeconds;
    return ports;
}

QCoro::Task<> LibraryServiceStartup::handshake(std::string desktopEntry, double timeout,
                                               common::CancellationSource cancellation) const {
    CompanionTransport::Configuration configuration = ports_.configuration();
    configuration.peerDesktopEntry = std::move(desktopEntry);
    // The shorter limit wins: with 120 seconds configured and 3 passed in, the exchange gets 3.
    configuration.timeout = std::min(configuration.timeout, timeout);
    const CompanionTransport::Client client(configuration);
    auto call = client.requestAsync("capabilities", QByteArray(), cancellation);
    const QByteArray reply = co_await call;
    const CompanionCapabilities capabilities = CompanionCapabilities::decode(reply);
    // An absent short version counts as a mismatch, and testing it first keeps the comparison from
    // dereferencing an empty optional.
    if (capabilities.protocolVersion != 1 || !capabilities.diskLibrary || !ports_.shortVersion ||
        ports_.shortVersion->toStdString() != capabilities.productVersion) {
        throw CompanionLibraryFailure(versionMismatch);
    }
}

QCoro::Task<> LibraryServiceStartup::ensureLibraryService(std::string desktopEntry,
                                                          common::CancellationSource cancellation) const {
    // The identity check reads the executable whole, so it runs on a worker.
    auto validate = ports_.validate;
    auto checking = platform::valueOf(platform::offThread(
        platform::WorkPool::files(), [validate, desktopEntry] { validate(desktopEntry); }));
    co_await checking;
    // A cancellation that came in during the check ends the opening here, before the service is
    // contacted or launched.
    cancellation.throwIfCancelled();

    bool unavailable = false;
    try {
        auto first = handshake(desktopEntry, handshakeTimeout, cancellation);
        co_await first;
        co_return;
    } catch (const Failure& failure) {
        if (failure.kind() != FailureKind::unavailable) {
            throw;
        }
        // co_await is not allowed inside a catch handler, so the handler only sets this flag and
        // the launch and wait follow after it.
        unavailable = true;
    }
    if (unavailable) {
        ports_.launch(desktopEntry, {serviceArgument});
        CompanionTransport::ServiceWait wait;
        wait.now = ports_.now;
        wait.sleep = ports_.sleep;
        // The probe captures this, so the object must live until the wait is over.
        wait.probe = [this, desktopEntry, cancellation](double remaining) {
            return handshake(desktopEntry, remaining, cancellation);
        };
        auto waiting = CompanionTransport::waitForService(startupTimeout, retryInterval, wait, cancellation);
        co_await waiting;
    }
}
