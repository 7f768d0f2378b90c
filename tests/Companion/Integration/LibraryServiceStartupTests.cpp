/*
 * Checks how LibraryServiceStartup finds, launches and verifies the companion's service, with a
 * double process at the other end of the link. StartupFixture replaces the launch, the clock and
 * the sleep, so a test sees each launch and long waits pass quickly. A test either serves the
 * double before the start-up runs, lets the launch callback serve it, or never serves it. The
 * outcome is read from the failure text, the recorded launches and the events the double reports.
 */
#include "IntegrationTestSupport.h"

#include "../CompanionLinkFixture.h"

#include "Companion/CompanionFailure.h"
#include "Companion/Integration/LibraryServiceStartup.h"

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The double's answer to the handshake. Only the product version varies, so a refusal over
// versions cannot come from another field.
QJsonObject capabilities(const QString& productVersion) {
    return {{"protocolVersion", 1},
            {"productVersion", productVersion},
            {"diskEditor", true},
            {"diskLibrary", true}};
}

// The start-up over the link fixture's companion (the double), on a clock the test moves: every sleep
// advances it at once, after a short real pause that lets a late double start listening.
struct StartupFixture {
    companion_test::LinkFixture link{companion_test::doubleExecutable()};
    // In seconds, as sleep adds its argument to it. The starting value does not matter, because
    // the tests compare differences only.
    double clock = 1000;
    std::vector<QStringList> launches;
    // Left empty, a launch is recorded but starts nothing, which is how the timeout test gets a
    // service that never appears.
    std::function<void()> onLaunch;

    // Starts from the standard ports for product version 1.0 and replaces the ones below. Their
    // lambdas capture this, so the fixture must outlive the start-up it hands out.
    LibraryServiceStartup startup() {
        LibraryServiceStartup::Ports ports = LibraryServiceStartup::Ports::standard(QStringLiteral("1.0"));
        ports.configuration = [this] { return link.configuration(); };
        ports.launch = [this](const std::string&, const QStringList& arguments) {
            launches.push_back(arguments);
            if (onLaunch) {
                onLaunch();
            }
        };
        ports.now = [this] { return clock; };
        ports.sleep = [this](double seconds) -> QCoro::Task<void> {
            // The clock moves before the real pause, so a deadline measured with now gets closer
            // by the full time asked for, however short the pause is.
            clock += seconds;
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            // Awaiting the timer gives control back to the event loop for about 5 ms, in which a
            // double started by the launch can come up.
            co_await pause;
        };
        return LibraryServiceStartup(ports);
    }
    // XDG_DATA_HOME must be set when this is called, since a std::string cannot be made from the
    // null pointer getenv gives for a missing variable.
    std::string entry() const {
        return std::string(::getenv("XDG_DATA_HOME")) + "/applications/" +
               CompanionTransport::companionBundleID + ".desktop";
    }
    void serve(const QString& productVersion) {
        link.startDouble({{"capabilities", capabilities(productVersion)}}, "service");
    }
};

} // namespace

TEST(LibraryServiceStartup, ARunningServiceAnswersOneHandshakeAndNothingIsLaunched) {
    integration_test::application();
    StartupFixture f;
    f.serve("1.0");
    // Without this wait the start-up could run before the double listens, take the service for
    // stopped and launch it.
    ASSERT_TRUE(f.link.waitForEvent("listening"));
    // The temporary start-up lives until the end of this whole expression, and therefore until run
    // has finished with its task.
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    ASSERT_TRUE(ran.finished);
    EXPECT_EQ(integration_test::failureText(ran.failure), "");
    EXPECT_EQ(f.link.events("received").size(), 1u);
    EXPECT_EQ(f.link.events("received").front().value("method").toString(), "capabilities");
    EXPECT_TRUE(f.launches.empty());
}

TEST(LibraryServiceStartup, AnotherProductVersionAsksForMatchingVersionsWithoutALaunch) {
    integration_test::application();
    StartupFixture f;
    // The fixture asks for 1.0, so 2.5 is a healthy service of the wrong version.
    f.serve("2.5");
    ASSERT_TRUE(f.link.waitForEvent("listening"));
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    EXPECT_EQ(integration_test::failureText(ran.failure), LibraryServiceStartup::versionMismatch);
    EXPECT_TRUE(f.launches.empty());
}

TEST(LibraryServiceStartup, AStoppedServiceIsLaunchedOnceAndAnswersAfterItsFirstGoodHandshake) {
    integration_test::application();
    StartupFixture f;
    // Nothing listens until the launch happens. No wait for "listening" is needed here, because
    // the start-up itself has to keep trying until the double answers.
    f.onLaunch = [&f] { f.serve("1.0"); };
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    ASSERT_TRUE(ran.finished);
    EXPECT_EQ(integration_test::failureText(ran.failure), "");
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches.front(), QStringList{"--companion-service"});
    // A lower bound only: how many handshakes reach the double depends on how fast it starts.
    EXPECT_GE(f.link.events("received").size(), 1u);
}

TEST(LibraryServiceStartup, AServiceThatNeverListensTimesOutAfter45Seconds) {
    integration_test::application();
    StartupFixture f;
    const double start = f.clock;
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    EXPECT_EQ(integration_test::failureText(ran.failure),
              CompanionTransport::Failure::text(CompanionTransport::FailureKind::startupTimedOut));
    // The launch is not repeated while the start-up keeps waiting.
    EXPECT_EQ(f.launches.size(), 1u);
    EXPECT_GE(f.clock - start, LibraryServiceStartup::startupTimeout);
    // The time is that of the fixture's clock. The upper bound shows that the start-up gives up
    // within a second of its limit and does not sleep far past it.
    EXPECT_LT(f.clock - start, LibraryServiceStartup::startupTimeout + 1);
}

// The service is checked against the companion application's entry the opening was given, wherever it
// lies: an entry chosen by hand outside the application folders opens the library, and an entry that
// names another program refuses the service even when the folders' entry would take it.
TEST(LibraryServiceStartup, TheServiceIsCheckedAgainstTheEntryTheOpeningWasGiven) {
    integration_test::application();
    struct Case {
        const char* name;
        bool chosenElsewhere;      // else the application folders' entry is the one given
        std::string chosenProgram; // the chosen entry's TryExec
        bool foldersEntryKept;     // the application folders still hold an entry of the double
        std::string expected;
    };
    const std::string untrusted =
        CompanionTransport::Failure::text(CompanionTransport::FailureKind::untrustedPeer);
    const std::vector<Case> cases = {
        {"the folders' entry", false, "", true, ""},
        {"chosen outside the folders", true, companion_test::doubleExecutable(), false, ""},
        {"chosen, naming another program", true, "/bin/sh", true, untrusted},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so neither a double nor a recorded launch carries over to
        // the next.
        StartupFixture f;
        TemporaryFolder elsewhere;
        std::string entry = f.entry();
        if (c.chosenElsewhere) {
            entry = integration_test::writeDesktopEntry(integration_test::companionEntry(elsewhere, "chosen"),
                                                        {{"TryExec", c.chosenProgram}});
        }
        if (!c.foldersEntryKept) {
            // With the folders' entry gone, only the chosen entry can vouch for the double, so
            // success proves that the chosen one was used.
            std::filesystem::remove(f.entry());
        }
        f.serve("1.0");
        ASSERT_TRUE(f.link.waitForEvent("listening")) << c.name;
        const auto ran = integration_test::run(f.startup().ensureLibraryService(entry));
        ASSERT_TRUE(ran.finished) << c.name;
        EXPECT_EQ(integration_test::failureText(ran.failure), c.expected) << c.name;
        // This holds for the refused case too: a service that fails the check is not answered with
        // a launch.
        EXPECT_TRUE(f.launches.empty()) << c.name;
    }
}
