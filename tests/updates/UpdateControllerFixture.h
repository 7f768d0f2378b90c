/*
 * Connects an AppUpdateController to a loopback HTTPS server, an in-memory store and scripted
 * windows, so that a test can run update checks from request to alert. The server works out each
 * answer from the version and build in the request and from `latest`. A test sets consent, script
 * and `latest`, starts a check, waits with settle() and then looks at checks() and the recorded
 * alerts.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include "LoopbackHttpsServer.h"
#include "ReleaseFixture.h"
#include "RunToEnd.h"
#include "ScriptedUpdateUserInterface.h"
#include "common/InMemoryUserDefaults.h"
#include "updates/AppUpdateController.h"
#include "updates/AppUpdateHTTPClient.h"

// An update controller of "Tessarine for Yarrow Rozo" 3.8.0 (build 25) talking to a loopback
// update host that offers `latest`, with windows played by the test.
namespace update_controller_fixture {
using Consent = AppUpdatePreferences::Consent;

// Version and build also go into the folder, for example "3.9.0-31", so the address keeps matching
// whatever release a test asks for.
inline AppUpdateRelease releaseOnLoopback(const QString& version = "3.9.0", std::int64_t build = 31) {
    AppUpdateRelease release = release_fixture::goodRelease();
    release.version = version;
    release.build = build;
    release.dmgURL =
        QStringLiteral("https://127.0.0.1/dl/software/Tessarine/%1-%2/Tessarine.dmg").arg(version).arg(build);
    release.releaseNotesURL = "https://127.0.0.1/downloads/";
    return release;
}

inline QJsonObject bodyOf(const LoopbackHttpsRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

struct ControllerFixture {
    LoopbackHttpsServer server;
    std::shared_ptr<common::InMemoryUserDefaults> store = std::make_shared<common::InMemoryUserDefaults>();
    ScriptedUpdateUserInterface ui;
    AppUpdateRelease latest = releaseOnLoopback();
    bool failAnswers = false;
    // Declared last and so destroyed first, while the `ui` it points to still exists.
    std::unique_ptr<AppUpdateController> controller;

    explicit ControllerFixture(QString host = "127.0.0.1") {
        EXPECT_TRUE(server.start());
        // The handler reads `latest` and failAnswers on each request, so a test can change them
        // between checks.
        server.setHandler([this](const LoopbackHttpsRequest& request) {
            if (request.path != "/updates/check.php" || failAnswers) {
                LoopbackHttpsResponse answer = LoopbackHttpsResponse::json("{}");
                answer.status = failAnswers ? 500 : 200;
                return answer;
            }
            AppUpdateRequest asked = release_fixture::checkRequest(bodyOf(request)["version"].toString(),
                                                                   bodyOf(request)["build"].toInteger());
            // Echoes the id that was sent, since validation refuses an answer to a different id
            // and checkRequest() fills in a fixed one.
            asked.requestID = bodyOf(request)["request_id"].toString();
            // Keeps result and release consistent: with `latest` at 3.8.0 build 25, the default
            // controller is told "current".
            const bool newer = latest.newer(asked.version, asked.build);
            return LoopbackHttpsResponse::json(
                release_fixture::responseBody(asked, newer ? "update_available" : "current", latest));
        });
        auto identity = AppUpdateIdentity::from(QString(AppUpdateIdentity::ownIdentifier), "3.8.0", "25");
        // The host is passed separately from the server's origin, so a test can give the
        // controller one that doesn't match, or none.
        controller = std::make_unique<AppUpdateController>(
            std::make_unique<AppUpdatePreferences>(store), identity,
            std::make_unique<AppUpdateHTTPClient>(server.origin(), server.clientConfiguration()), host, &ui);
        controller->setPlatform({"6.1.0", "x86_64", {"en-GB"}, "en_GB"});
    }

    void decide(Consent consent) { controller->preferences()->setConsent(consent); }
    // The condition already holds when no check is running, so start the check first.
    bool settle() {
        return spinUntil([&] { return !controller->checking(); });
    }
    QList<LoopbackHttpsRequest> checks() const {
        QList<LoopbackHttpsRequest> found;
        for (const auto& request : server.requests()) {
            if (request.path == "/updates/check.php") {
                found.append(request);
            }
        }
        return found;
    }
};
} // namespace update_controller_fixture
