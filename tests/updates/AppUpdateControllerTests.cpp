/*
 * Runs the update controller against a loopback server and a scripted user interface, so that
 * alerts, opened links and sent requests can be read back. A test may fix the consent and the
 * release that the server states, then starts a check: check(true) for one the user asked for,
 * check(false) for an automatic one. The exchange goes on in the event loop, so settle() or
 * spinUntil() has to run before its results are read.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "UpdateControllerFixture.h"

using namespace update_controller_fixture;
using Consent = AppUpdatePreferences::Consent;

TEST(AppUpdateController, AutomaticChecksAreArmedOnlyForOrdinaryLaunches) {
    struct Case {
        QStringList arguments;
        QStringList environment;
        QString identifier;
        bool foreground;
        bool allowed;
    };
    const QString own = AppUpdateIdentity::ownIdentifier;
    // Each refused row adds one obstacle to a plain launch. The pair with --companion-service is
    // the same launch twice: refused in the background, allowed in the foreground. An identifier
    // such as own + ".uitesting" is refused although it starts with the right text, so comparing
    // prefixes would not do.
    const Case cases[] = {
        {{"tessarine"}, {"HOME"}, own, false, true},
        {{"tessarine", "--validate-startup"}, {}, own, false, false},
        {{"tessarine", "--interface-validation"}, {}, own, false, false},
        {{"tessarine", "--companion-validation-x"}, {}, own, false, false},
        {{"tessarine", "--mcp-server"}, {}, own, false, false},
        {{"tessarine", "--companion-service"}, {}, own, false, false},
        {{"tessarine", "--companion-service"}, {}, own, true, true},
        {{"tessarine"}, {"XCTestConfigurationFilePath"}, own, false, false},
        {{"tessarine"}, {"XCTestBundlePath"}, own, false, false},
        {{"tessarine"}, {}, own + ".uitesting", false, false},
        {{"tessarine"}, {}, own + ".companionpreview", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AppUpdateController::allowsAutomaticCheck(c.arguments, c.environment, c.identifier, c.foreground),
            c.allowed)
            << c.arguments.join(' ').toStdString() << " " << c.environment.join(',').toStdString() << " "
            << c.identifier.toStdString();
    }

    ControllerFixture refused;
    refused.decide(Consent::decline);
    EXPECT_FALSE(
        refused.controller->scheduleLaunchCheck({{"tessarine", "--validate-startup"}, {}, own}, false));
    EXPECT_EQ(refused.controller->status(), "No app check this launch.");
    EXPECT_FALSE(refused.controller->checking());

    // Armed once; it waits for a plain key window, then checks.
    ControllerFixture f;
    f.decide(Consent::decline);
    // With the window not ready, scheduling has to leave the check pending, which the checking()
    // assertion below shows.
    f.ui.ready = false;
    EXPECT_TRUE(f.controller->scheduleLaunchCheck({{"tessarine"}, {}, own}, false));
    EXPECT_FALSE(f.controller->scheduleLaunchCheck({{"tessarine"}, {}, own}, false));
    EXPECT_FALSE(f.controller->checking());
    f.ui.ready = true;
    ASSERT_TRUE(f.ui.launchWatcher);
    f.ui.launchWatcher();
    ASSERT_TRUE(spinUntil([&] { return f.controller->checking(); }));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.checks().size(), 1);
    f.ui.launchWatcher();
    // A second check might begin from the event loop, so queued events get a turn before the
    // result is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.controller->checking()); // one launch check per launch

    // Automatic checks off at launch: nothing runs, also when they are turned on later.
    ControllerFixture off;
    off.controller->preferences()->setAutomaticChecks(false);
    // True says that the launch was armed, not that a check will follow: the setting was off at
    // this moment, and turning it on later does not revive the check.
    EXPECT_TRUE(off.controller->scheduleLaunchCheck({{"tessarine"}, {}, own}, false));
    off.controller->preferences()->setAutomaticChecks(true);
    off.ui.launchWatcher();
    QCoreApplication::processEvents();
    EXPECT_FALSE(off.controller->checking());
    EXPECT_TRUE(off.server.requests().isEmpty());
}

TEST(AppUpdateController, ConsentIsAskedFirstAndReturnDeclines) {
    ControllerFixture f;
    f.latest = releaseOnLoopback("3.8.0", 25);
    // Return picks the default button. In the consent question that is the second one, Don't
    // Share, even though Share stands first.
    f.ui.script = {ScriptedUpdateUserInterface::returnKey};
    f.controller->check(true);
    ASSERT_GE(f.ui.alerts.size(), 1);
    // The reference points into the alert list, so it is read in full before settle() can add
    // another alert.
    const platform::Alert& consent = f.ui.alerts.first().alert;
    EXPECT_EQ(consent.title, "Share basic platform information?");
    EXPECT_TRUE(consent.message.startsWith(
        "May Tessarine for Yarrow Rozo include information about this computer to help us understand"));
    EXPECT_EQ(consent.buttons, QStringList({"Share", QString::fromUtf8("Don\u2019t Share")}));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::decline);
    ASSERT_EQ(f.checks().size(), 1);
    EXPECT_FALSE(bodyOf(f.checks().first()).contains("statistics"));

    // Choosing Share makes that very check carry the statistics.
    ControllerFixture sharing;
    sharing.ui.script = {0};
    sharing.controller->check(true);
    ASSERT_TRUE(sharing.settle());
    ASSERT_EQ(sharing.checks().size(), 1);
    EXPECT_EQ(bodyOf(sharing.checks().first())["statistics"].toObject()["region"].toString(), "GB");
}

TEST(AppUpdateController, UpToDateIsShownOnlyForManualChecks) {
    ControllerFixture f;
    f.decide(Consent::decline);
    // The installed version is 3.8.0 (build 25) too, so this equal release counts as up to date.
    f.latest = releaseOnLoopback("3.8.0", 25);
    const QString upToDate =
        QString::fromUtf8("You\u2019re up to date: Tessarine for Yarrow Rozo 3.8.0 (build 25).");

    f.controller->check(false);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->status(), upToDate);
    EXPECT_TRUE(f.ui.alerts.isEmpty());

    f.controller->check(true);
    // Read before the event loop turns: check() sets this text itself and does not wait for the
    // server.
    EXPECT_EQ(f.controller->status(), QString::fromUtf8("Checking for updates\u2026"));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.ui.alerts.size(), 1);
    EXPECT_EQ(f.ui.alerts.first().alert.title, upToDate);
    EXPECT_EQ(f.ui.alerts.first().alert.buttons, QStringList({"OK"}));
    EXPECT_FALSE(f.controller->available());
}

TEST(AppUpdateController, NewerReleaseIsOfferedAndItsDownloadOpensTheBrowserAndPostsOneEvent) {
    ControllerFixture f;
    f.decide(Consent::share);
    // The server states the fixture's default release, 3.9.0 (build 31), above the installed 3.8.0
    // (build 25). Unlike the up-to-date result, an offer raises its alert even for an automatic
    // check.
    f.controller->check(false);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->status(), "Tessarine for Yarrow Rozo 3.9.0 (build 31) is available.");
    ASSERT_TRUE(f.controller->available());
    ASSERT_EQ(f.ui.alerts.size(), 1);
    const platform::Alert& offer = f.ui.alerts.first().alert;
    EXPECT_EQ(offer.title, "A new version of Tessarine for Yarrow Rozo is available");
    EXPECT_EQ(offer.message,
              QString::fromUtf8(
                  "Version 3.9.0 (build 31)\nYou have 3.8.0 (build 25).\n\nDownload the release now, then "
                  "install it when you\u2019re ready. Your current session will stay open."));
    EXPECT_EQ(offer.buttons, QStringList({"Download Release", "Later"}));
    // Index 0 is Download Release, so the Return key below accepts the offer, the reverse of the
    // consent question.
    EXPECT_EQ(offer.defaultButton, 0);

    f.ui.answer(ScriptedUpdateUserInterface::returnKey);
    // The address is there as soon as the answer returns, so opening the download does not wait
    // for the event post, which needs the event loop.
    ASSERT_EQ(f.ui.opened.size(), 1);
    EXPECT_EQ(f.ui.opened.first(), QUrl(f.latest.dmgURL));
    ASSERT_TRUE(spinUntil([&] { return f.server.requests().size() == 2; }));
    const LoopbackHttpsRequest event = f.server.requests().last();
    EXPECT_EQ(event.path, "/updates/event.php");
    EXPECT_EQ(bodyOf(event)["event"].toString(), "download_requested");
    EXPECT_EQ(bodyOf(event)["release_version"].toString(), "3.9.0");
    EXPECT_EQ(bodyOf(event)["release_build"].toInt(), 31);
    EXPECT_TRUE(bodyOf(event).contains("statistics"));

    // A later failed check keeps the release on offer.
    f.failAnswers = true;
    // The failure of this manual check is shown as an alert titled with the status text, while the
    // technical cause is kept apart in failureReason().
    f.controller->check(true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->status(),
              QString::fromUtf8("Couldn\u2019t check for updates. Please try again later."));
    EXPECT_EQ(f.ui.alerts.last().alert.title, f.controller->status());
    EXPECT_EQ(f.controller->failureReason(), QStringLiteral("unacceptable HTTP answer"));
    EXPECT_TRUE(f.controller->available());

    // A check that ends otherwise leaves no reason behind.
    f.failAnswers = false;
    f.controller->check(true);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->failureReason(), std::nullopt);
}

TEST(AppUpdateController, ReleaseForANewerSystemIsNotOffered) {
    ControllerFixture f;
    f.decide(Consent::decline);
    // The release is still newer by number, 3.9.0 against 3.8.0, so the system minimum of 99.0 is
    // what holds it back.
    f.latest.minimumMacos = "99.0";
    f.controller->check(false);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.controller->status(), "The latest release requires Linux 99.0 or newer.");
    EXPECT_FALSE(f.controller->available());
    EXPECT_TRUE(f.ui.alerts.isEmpty());
}

TEST(AppUpdateController, TurningSharingOnDuringACheckSilencesIt) {
    ControllerFixture f;
    f.decide(Consent::decline);
    f.server.setHolding(true);
    QSignalSpy checking(f.controller.get(), &AppUpdateController::checkingChanged);
    f.controller->check(true);
    // Waits until the server holds the request, so the change of sharing meets a check that is
    // under way and not one still to be sent.
    ASSERT_TRUE(spinUntil([&] { return f.server.heldCount() == 1; }));
    f.controller->setSharing(true);
    EXPECT_FALSE(f.controller->checking());
    EXPECT_EQ(f.controller->status(), "Basic platform statistics will be included in future checks.");
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::share);
    f.server.releaseHeld();
    // Gives the released answer up to 20 rounds of at most 20 ms, about 400 ms, to arrive. Were it
    // still handled, it would replace the status and offer the release.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(f.controller->status(), "Basic platform statistics will be included in future checks.");
    EXPECT_FALSE(f.controller->available());
    EXPECT_TRUE(f.ui.alerts.isEmpty());
    // One change when the check starts and one when setSharing() ends it; a third would mean that
    // the late answer still had an effect.
    EXPECT_EQ(checking.count(), 2);

    f.controller->resetInstallationID();
    EXPECT_EQ(f.controller->status(),
              "The next shared check will use a new random ID. Existing server history is not erased.");
    EXPECT_EQ(f.controller->preferences()->consent(), Consent::share);
}

TEST(AppUpdateController, WithoutAnUpdateHostNothingIsSent) {
    ControllerFixture f("");
    // The launch check and the sharing switch say nothing of checks that this build never makes.
    f.controller->check(false);
    // With a host, setSharing(true) replaces the status, as the previous test shows; here the
    // launch text has to survive both switches.
    f.controller->setSharing(true);
    f.controller->setSharing(false);
    EXPECT_EQ(f.controller->status(), "No app check this launch.");
    EXPECT_TRUE(f.ui.alerts.isEmpty());
    f.controller->check(true);
    EXPECT_EQ(f.controller->status(), "Update checks are not configured in this build.");
    EXPECT_FALSE(f.controller->checking());
    ASSERT_EQ(f.ui.alerts.size(), 1); // no consent question either
    EXPECT_EQ(f.ui.alerts.first().alert.title, "Update checks are not configured in this build.");
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.server.requests().isEmpty());
    EXPECT_TRUE(f.controller->privacyURL().isEmpty());
}

TEST(AppUpdateController, IdentityFallsBackWhenTheProgramStatesNoVersion) {
    auto own = AppUpdateIdentity::from(QString(AppUpdateIdentity::ownIdentifier), "3.8.0", "25");
    EXPECT_EQ(own.product, "tessarine");
    EXPECT_EQ(own.name, "Tessarine for Yarrow Rozo");
    EXPECT_EQ(own.build, 25);
    // Each missing or unreadable part has its own fallback: no identifier gives the product
    // yarrow-plus, no version gives 0.0.0, and "25a" is not read as 25 but gives build 1.
    auto other = AppUpdateIdentity::from(std::nullopt, std::nullopt, "25a");
    EXPECT_EQ(other.product, "yarrow-plus");
    EXPECT_EQ(other.name, "Yarrow Rozo");
    EXPECT_EQ(other.version, "0.0.0");
    EXPECT_EQ(other.build, 1);
}
