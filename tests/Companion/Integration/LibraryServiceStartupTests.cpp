#include "IntegrationTestSupport.h"

#include "../CompanionLinkFixture.h"

#include "Companion/CompanionFailure.h"
#include "Companion/Integration/LibraryServiceStartup.h"

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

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
    double clock = 1000;
    std::vector<QStringList> launches;
    std::function<void()> onLaunch;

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
            clock += seconds;
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            co_await pause;
        };
        return LibraryServiceStartup(ports);
    }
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
    ASSERT_TRUE(f.link.waitForEvent("listening"));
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
    f.serve("2.5");
    ASSERT_TRUE(f.link.waitForEvent("listening"));
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    EXPECT_EQ(integration_test::failureText(ran.failure), LibraryServiceStartup::versionMismatch);
    EXPECT_TRUE(f.launches.empty());
}

TEST(LibraryServiceStartup, AStoppedServiceIsLaunchedOnceAndAnswersAfterItsFirstGoodHandshake) {
    integration_test::application();
    StartupFixture f;
    f.onLaunch = [&f] { f.serve("1.0"); };
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    ASSERT_TRUE(ran.finished);
    EXPECT_EQ(integration_test::failureText(ran.failure), "");
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches.front(), QStringList{"--companion-service"});
    EXPECT_GE(f.link.events("received").size(), 1u);
}

TEST(LibraryServiceStartup, AServiceThatNeverListensTimesOutAfter45Seconds) {
    integration_test::application();
    StartupFixture f;
    const double start = f.clock;
    const auto ran = integration_test::run(f.startup().ensureLibraryService(f.entry()));
    EXPECT_EQ(integration_test::failureText(ran.failure),
              CompanionTransport::Failure::text(CompanionTransport::FailureKind::startupTimedOut));
    EXPECT_EQ(f.launches.size(), 1u);
    EXPECT_GE(f.clock - start, LibraryServiceStartup::startupTimeout);
    EXPECT_LT(f.clock - start, LibraryServiceStartup::startupTimeout + 1);
}
