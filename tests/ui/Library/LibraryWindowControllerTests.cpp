#include "../../Companion/CompanionLinkFixture.h"
#include "../../Companion/Integration/IntegrationTestSupport.h"
#include "FakeEnvironment.h"
#include "ScriptedCompanion.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryAccess.h"
#include "library/SoftwareLibraryModel.h"
#include "ui/Library/LibraryWindowController.h"

#include <QCoro/QCoroTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using integration_test::spinUntil;

// A window as the controller sees it: an object that owns the model of its opening.
struct Window : QObject {
    library::SoftwareLibraryModel model;
    Window(std::shared_ptr<CompanionLibraryAccess> access, LibraryWindowController::Opening opening,
           common::Scheduler& scheduler)
        : model(std::move(access), std::move(opening.insertDiskSet), std::move(opening.insertDisk),
                scheduler) {}
};

// The controller over a companion object whose matching application is the companion double, on a
// clock the test moves; windows are plain objects that count how often they were presented. With
// `scripted` set, the library requests of every model go to it instead of the double.
struct ControllerFixture {
    integration_test::Harness harness;
    companion_test::LinkFixture link{companion_test::doubleExecutable()};
    ManualClock clock;
    SteppedScheduler scheduler{clock};
    double seconds = 1000;
    std::vector<QStringList> launches;
    std::vector<QPointer<QObject>> windows;
    std::shared_ptr<ScriptedCompanion> scripted;
    LibraryWindowController::DriveBinding picker;
    // The inserters the newest window's model was given.
    library::SoftwareLibraryModel::InsertDisk insertDisk;
    library::SoftwareLibraryModel::InsertDiskSet insertDiskSet;
    int presented = 0;
    int closed = 0;
    std::unique_ptr<LibraryWindowController> controller;
    integration_test::Document* document = nullptr;

    using Adjustment = std::function<void(ControllerFixture&, LibraryWindowController::Services&)>;

    // `adjust` changes the companion's or the controller's services before either is made.
    explicit ControllerFixture(bool launchStartsService = true, const Adjustment& adjust = {}) {
        // The companion application's entry: matching for the companion test, naming the double.
        auto keys = integration_test::matchingKeys();
        keys["TryExec"] = companion_test::doubleExecutable();
        const std::string entry = std::string(::getenv("XDG_DATA_HOME")) + "/applications/" +
                                  CompanionTransport::companionBundleID + ".desktop";
        integration_test::writeDesktopEntry(entry, keys);
        harness.services.fixedApplicationLocation = QString::fromStdString(entry);
        document = &harness.addDocument();

        LibraryWindowController::Services services;
        services.startup = LibraryServiceStartup::Ports::standard(QStringLiteral("1.2.3"));
        services.startup.configuration = [this] { return link.configuration(); };
        services.startup.launch = [this, launchStartsService](const std::string&,
                                                              const QStringList& arguments) {
            launches.push_back(arguments);
            if (launchStartsService) {
                serve("1.2.3");
            }
        };
        services.startup.now = [this] { return seconds; };
        services.startup.sleep = [this](double interval) -> QCoro::Task<void> {
            seconds += interval;
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(5);
            co_await pause;
        };
        services.open = [this](LibraryWindowController::Opening opening) {
            picker = std::move(opening.drive);
            insertDisk = opening.insertDisk;
            insertDiskSet = opening.insertDiskSet;
            windows.push_back(new Window(access(), std::move(opening), scheduler));
            ++presented;
            auto* window = static_cast<Window*>(windows.back().data());
            return LibraryWindowController::Made{window, &window->model};
        };
        services.present = [this](QObject*) { ++presented; };
        services.close = [this](QObject*) { ++closed; };
        if (adjust) {
            adjust(*this, services);
        }
        controller = std::make_unique<LibraryWindowController>(harness.companion(), std::move(services));
    }
    std::shared_ptr<CompanionLibraryAccess> access() {
        if (scripted) {
            return scripted;
        }
        return std::make_shared<CompanionLibraryTransportAccess>(
            CompanionTransport::Client(link.configuration()));
    }
    void serve(const QString& productVersion, int protocolVersion = 1, bool diskLibrary = true) {
        link.startDouble({{"capabilities", QJsonObject{{"protocolVersion", protocolVersion},
                                                       {"productVersion", productVersion},
                                                       {"diskEditor", true},
                                                       {"diskLibrary", diskLibrary}}}},
                         "service");
    }
    std::size_t handshakes() const { return link.events("received").size(); }
    // Serves a matching companion and opens the library on TS0, until the opening has ended.
    bool openWithTheServiceRunning() {
        serve("1.2.3");
        if (!link.waitForEvent("listening")) {
            return false;
        }
        controller->showLibrary(document->session, 0);
        return settled();
    }
    bool settled() {
        return spinUntil([this] { return !controller->isOpening(); });
    }
    QString notice() { return harness.companion().noticeText(); }
    std::size_t windowsAlive() const {
        return std::count_if(windows.begin(), windows.end(),
                             [](const QPointer<QObject>& w) { return !w.isNull(); });
    }
};

// An inserter that keeps the checks it is given, so that the test asks them later.
struct HeldInserter final : ReceivedDiskInserter {
    QCoro::Task<> insertDisk(QUrl, std::int64_t drive, Check stillCurrent) override {
        drives.push_back(drive);
        checks.push_back(std::move(stillCurrent));
        co_return;
    }
    QCoro::Task<> insertDiskSet(std::vector<QUrl>, Check stillCurrent, Check beforeMounting) override {
        checks.push_back(std::move(stillCurrent));
        checks.push_back(std::move(beforeMounting));
        co_return;
    }
    std::vector<std::int64_t> drives;
    std::vector<Check> checks;
};

// Whether a check lets its insertion go on.
bool passes(const ReceivedDiskInserter::Check& check) {
    return !integration_test::run(check()).failure;
}

} // namespace

// The window's insertions are commands of its session: one disk goes into the drive the picker shows
// and is dropped if the picker moves before its file is read; a set is mounted only while the window is
// on screen; nothing goes in once the window has closed.
TEST(LibraryWindowController, TheWindowInsertsThroughItsSessionWhileItIsCurrent) {
    ControllerFixture f;
    ASSERT_TRUE(f.openWithTheServiceRunning());
    auto inserter = std::make_shared<HeldInserter>();
    f.document->session.setReceivedDiskInserter(inserter);

    f.picker.write(2);
    ASSERT_FALSE(integration_test::run(f.insertDisk(QUrl::fromLocalFile("/exports/a.dsk"))).failure);
    ASSERT_EQ(inserter->drives, std::vector<std::int64_t>{2});
    EXPECT_TRUE(passes(inserter->checks[0]));
    f.picker.write(3);
    EXPECT_FALSE(passes(inserter->checks[0]));
    f.picker.write(2);
    EXPECT_TRUE(passes(inserter->checks[0]));

    const std::vector<QUrl> set{QUrl::fromLocalFile("/exports/1.dsk"), QUrl::fromLocalFile("/exports/2.dsk")};
    ASSERT_FALSE(integration_test::run(f.insertDiskSet(set, {})).failure);
    ASSERT_EQ(inserter->checks.size(), 3u);
    EXPECT_TRUE(passes(inserter->checks[1]));
    EXPECT_FALSE(passes(inserter->checks[2])); // the window is not on screen
    f.windows.back()->setProperty("visible", true);
    EXPECT_TRUE(passes(inserter->checks[2]));

    f.controller->windowWillClose(f.windows.back());
    ASSERT_TRUE(spinUntil([&] { return f.controller->window() == nullptr; }));
    EXPECT_FALSE(passes(inserter->checks[0]));
    EXPECT_FALSE(passes(inserter->checks[2]));
    EXPECT_TRUE(integration_test::run(f.insertDisk(QUrl::fromLocalFile("/exports/a.dsk"))).failure);
    EXPECT_EQ(inserter->drives.size(), 1u);
}

TEST(LibraryWindowController, ARunningServiceOpensTheWindowAfterOneHandshakeAndASecondCallOnlyRaisesIt) {
    ControllerFixture f;
    ASSERT_TRUE(f.openWithTheServiceRunning());
    ASSERT_NE(f.controller->window(), nullptr);
    EXPECT_EQ(f.handshakes(), 1u);
    EXPECT_TRUE(f.launches.empty());
    EXPECT_EQ(f.presented, 1);
    library::SoftwareLibraryModel* first = f.controller->model();

    // The picker chose TS2; asking again (with drive 0) raises the same window and keeps its drive.
    f.picker.write(2);
    f.controller->showLibrary(f.document->session, 0);
    EXPECT_EQ(f.presented, 2);
    EXPECT_EQ(f.windows.size(), 1u);
    EXPECT_EQ(f.picker.read(), 2);
    EXPECT_EQ(f.controller->drive(), 2);
    EXPECT_EQ(f.handshakes(), 1u);

    // Closing shuts the model down; a later opening builds a new model and window.
    f.controller->windowWillClose(f.windows.front());
    ASSERT_TRUE(spinUntil([&] { return f.controller->window() == nullptr; }));
    EXPECT_EQ(f.controller->model(), nullptr);
    f.controller->showLibrary(f.document->session, 0);
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.windows.size(), 2u);
    EXPECT_NE(f.controller->model(), nullptr);
    EXPECT_NE(f.controller->model(), first);
}

TEST(LibraryWindowController, AStoppedServiceIsLaunchedOnceWithTheServiceArgument) {
    ControllerFixture f;
    f.controller->showLibrary(f.document->session, 0);
    ASSERT_TRUE(f.settled());
    ASSERT_EQ(f.launches.size(), 1u);
    EXPECT_EQ(f.launches.front(), QStringList{"--companion-service"});
    EXPECT_NE(f.controller->window(), nullptr);
}

TEST(LibraryWindowController, AServiceThatNeverListensEndsInTheStartupNotice) {
    ControllerFixture f(false);
    f.controller->showLibrary(f.document->session, 0);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.controller->window(), nullptr);
    EXPECT_EQ(f.notice().toStdString(),
              CompanionTransport::Failure::text(CompanionTransport::FailureKind::startupTimedOut));
}

TEST(LibraryWindowController, AnotherProductVersionAsksForMatchingVersionsWithoutALaunch) {
    ControllerFixture f;
    f.serve("9.9");
    ASSERT_TRUE(f.link.waitForEvent("listening"));
    f.controller->showLibrary(f.document->session, 0);
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(f.notice(), "Update Yarrow Rozo and Tessarine together to matching versions.");
    EXPECT_TRUE(f.launches.empty());
    EXPECT_EQ(f.controller->window(), nullptr);
}

TEST(LibraryWindowController, TheSessionGoingAwayClosesTheWindow) {
    ControllerFixture f;
    ASSERT_TRUE(f.openWithTheServiceRunning());
    ASSERT_NE(f.controller->window(), nullptr);
    f.harness.companion().unregisterSession(f.document->session);
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.controller->window(), nullptr);
    EXPECT_EQ(f.controller->model(), nullptr);
}

TEST(LibraryWindowController,
     ShowingTheLibraryWhileItsModelStillSendsTheChoicesOpensANewWindowOnceTheOldOneIsGone) {
    ControllerFixture f;
    f.scripted = std::make_shared<ScriptedCompanion>();
    f.scripted->answer = [](const CompanionLibraryRequest&) { return CompanionLibraryResponse(); };
    ASSERT_TRUE(f.openWithTheServiceRunning());
    library::SoftwareLibraryModel* first = f.controller->model();
    ASSERT_NE(first, nullptr);

    // A choice is on its way to the companion, which answers only later: the close waits for it.
    f.scripted->holding = true;
    first->state().toggleFavorite("title-1");
    ASSERT_TRUE(spinUntil([&] { return f.scripted->heldCount() == 1; }));
    f.controller->windowWillClose(f.windows.front());
    EXPECT_EQ(f.controller->state(), LibraryWindowController::State::closing);

    // Asked again at once, for TS1: the closing window is not shown again.
    f.controller->showLibrary(f.document->session, 1);
    EXPECT_EQ(f.presented, 1);

    f.scripted->holding = false;
    f.scripted->release();
    ASSERT_TRUE(spinUntil([&] {
        return f.controller->state() == LibraryWindowController::State::open && f.windowsAlive() == 1;
    }));
    EXPECT_EQ(f.windows.size(), 2u);
    EXPECT_TRUE(f.windows.front().isNull());
    EXPECT_EQ(f.controller->window(), f.windows.back());
    EXPECT_EQ(f.presented, 2);
    EXPECT_EQ(f.controller->drive(), 1);
    // The new window's model is a fresh one that still serves: a choice made in it is sent.
    library::SoftwareLibraryModel* second = f.controller->model();
    ASSERT_NE(second, nullptr);
    const std::size_t sent = f.scripted->requests.size();
    second->state().toggleFavorite("title-2");
    EXPECT_TRUE(spinUntil([&] { return f.scripted->requests.size() == sent + 1; }));
}

// Openings that end without a window: each leaves its notice, and none launches the application or
// opens a window. The first runs the program's own path for a missing companion application.
TEST(LibraryWindowController, OpeningsThatCannotSucceedEndInTheirNotice) {
    const QString mismatch =
        QStringLiteral("Update Yarrow Rozo and Tessarine together to matching versions.");
    struct Case {
        const char* name;
        ControllerFixture::Adjustment adjust;
        std::function<void(ControllerFixture&)> serve;
        QString notice;
    };
    const std::vector<Case> cases{
        {"no matching application",
         [](ControllerFixture& f, LibraryWindowController::Services&) {
             f.harness.services.fixedApplicationLocation =
                 QString::fromStdString(f.harness.folder.file("none.desktop"));
         },
         {},
         QStringLiteral("Install or locate the matching Yarrow Rozo app to use its disk library.")},
        {"protocol version 2", {}, [](ControllerFixture& f) { f.serve("1.2.3", 2); }, mismatch},
        {"no disk library", {}, [](ControllerFixture& f) { f.serve("1.2.3", 1, false); }, mismatch},
        {"an identity the check refuses",
         [](ControllerFixture&, LibraryWindowController::Services& services) {
             services.startup.validate = [](const std::string&) {
                 throw CompanionTransport::Failure(CompanionTransport::FailureKind::untrustedPeer);
             };
         },
         [](ControllerFixture& f) { f.serve("1.2.3"); },
         QString::fromStdString(
             CompanionTransport::Failure::text(CompanionTransport::FailureKind::untrustedPeer))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f(true, c.adjust);
        if (c.serve) {
            c.serve(f);
            ASSERT_TRUE(f.link.waitForEvent("listening"));
        }
        f.controller->showLibrary(f.document->session, 0);
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.notice().toStdString(), c.notice.toStdString());
        EXPECT_EQ(f.controller->window(), nullptr);
        EXPECT_TRUE(f.windows.empty());
        EXPECT_TRUE(f.launches.empty());
    }
}

// An opening that a quicker second one made outdated is withdrawn with the controller: with no service
// listening, it would otherwise go on to launch the companion application for a window nobody waits
// for, through services that may be gone.
TEST(LibraryWindowController, AnOutdatedOpeningEndsWithTheControllerAndLaunchesNothing) {
    auto firstCheck = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = firstCheck->get_future().share();
    auto checks = std::make_shared<std::atomic<int>>(0);
    ControllerFixture f(
        false, [released, checks](ControllerFixture&, LibraryWindowController::Services& services) {
            services.startup.validate = [released, checks](const std::string&) {
                if (checks->fetch_add(1) == 0) {
                    released.wait(); // the first opening's identity check ends when the test says
                }
            };
        });
    f.controller->showLibrary(f.document->session, 0);
    f.controller->showLibrary(f.document->session, 1);
    ASSERT_TRUE(integration_test::spinUntil([&] { return checks->load() == 2; }));
    f.controller.reset();
    firstCheck->set_value();
    // Long enough for a handshake to find no service and launch, had the first opening gone on.
    integration_test::spinUntil([&] { return !f.launches.empty(); }, 1500);
    EXPECT_TRUE(f.launches.empty());
}

// Two quick openings make one window after one handshake; an opening whose session unregisters
// before it ends makes none.
TEST(LibraryWindowController, AQuickSecondOpeningJoinsTheFirstAndAnUnregisteredSessionGetsNoWindow) {
    {
        ControllerFixture f;
        f.serve("1.2.3");
        ASSERT_TRUE(f.link.waitForEvent("listening"));
        f.controller->showLibrary(f.document->session, 0);
        f.controller->showLibrary(f.document->session, 1);
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.windows.size(), 1u);
        EXPECT_EQ(f.windowsAlive(), 1u);
    }
    {
        ControllerFixture f;
        f.serve("1.2.3");
        ASSERT_TRUE(f.link.waitForEvent("listening"));
        f.controller->showLibrary(f.document->session, 0);
        ASSERT_TRUE(f.controller->isOpening());
        f.harness.companion().unregisterSession(f.document->session);
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.controller->window(), nullptr);
        EXPECT_TRUE(f.windows.empty());
    }
}
