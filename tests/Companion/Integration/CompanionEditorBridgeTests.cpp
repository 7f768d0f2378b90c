/*
 * Exercises the bridge that opens a disk editor for a drive of a companion session. An edit
 * request on the companion reaches the bridge's opening callback with an editor host; begin then
 * runs that host's coroutine, which asks for the UI of the session's window, puts its question
 * through the prompts and yields a DiskEditorSession. The tests follow which window is asked,
 * which transport's drive is leased, and what is left once a session is unregistered. A window has
 * to be attached before the edit for its session to be found.
 */
#include "IntegrationTestSupport.h"

#include "Companion/Integration/CompanionEditorBridge.h"
#include "editor/TessarineEditorHost.h"

#include "editor/DiskEditorSession.h"
#include "editor/DiskEditorUI.h"

#include <gtest/gtest.h>

using namespace integration_test;

namespace {

// Prompts that answer the editor's alerts with the first button; no panels are expected here.
class FirstButtonPrompts final : public platform::Prompts {
  public:
    // Answers before returning, so no event loop is needed for the alert, and the null pointer
    // tells the caller that no dialog object exists. The titles are kept so that tests can count
    // the questions.
    QPointer<QObject> alert(QObject*, const platform::Alert& alert, Answered answered) override {
        alerts.append(alert.title);
        answered(0);
        return nullptr;
    }
    void choose(QObject*, const platform::ChooserRequest&, Chosen chosen) override { chosen({}); }
    void openExternally(const QUrl&, Opened opened) override { opened(false); }
    void copyToClipboard(const QString&) override {}
    QStringList alerts;
};

// Receives the result of begin: either the session or the failure text is filled in, and finished
// tells that the coroutine has reached its end either way.
struct Opened {
    std::optional<DiskEditorSession> session;
    std::string failure;
    bool finished = false;
};

// The host is taken by value, so the coroutine keeps it alive across the suspension. The result is
// only pointed to and must outlive the coroutine. Exceptions become text here, since the test
// waits on finished and would otherwise spin until its limit.
QCoro::Task<> begin(std::shared_ptr<TessarineEditorHost> host, int drive, Opened* opened) {
    try {
        DiskEditorSession session = co_await host->beginDiskEditor(drive);
        opened->session = std::move(session);
    } catch (const std::exception& failure) {
        opened->failure = failure.what();
    }
    opened->finished = true;
}

TEST(CompanionEditorBridge, EditingADriveLeasesItThroughTheSessionsEditorHost) {
    Harness harness;
    writeDesktopEntry(companionEntry(harness.folder, "fixed"), matchingKeys());
    harness.services.makeEditorHost = {};
    Document& document = harness.addDocument();
    std::string game = harness.folder.write("Game.dsk", std::vector<std::uint8_t>(1024, 'g'));
    document.serial.insertVirtualDisk(2, game);
    TessarineCompanion& companion = harness.companion();
    auto prompts = std::make_shared<FirstButtonPrompts>();
    auto ui = std::make_shared<DiskEditorUI>(nullptr, prompts);
    QList<QObject*> askedWindows;
    std::vector<std::pair<std::int64_t, std::shared_ptr<TessarineEditorHost>>> openings;
    // The first callback supplies the UI for a window; the second gets the drive and its host.
    // Here both only record what they are given, so no editor is opened until the test calls begin
    // itself.
    auto bridge = CompanionEditorBridge::install(
        companion,
        [&](QObject* window) -> std::shared_ptr<DiskEditorUI> {
            askedWindows.append(window);
            return ui;
        },
        [&](std::int64_t drive, std::shared_ptr<TessarineEditorHost> host) {
            openings.emplace_back(drive, host);
        });
    int changes = 0;
    QObject::connect(&companion, &TessarineCompanion::changed, [&] { ++changes; });
    QObject window;
    companion.attachWindow(&window, document.session);

    companion.edit(2, document.session);

    // Checked without spinning the event loop: the opening callback has run by the time edit
    // returns.
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].first, 2);
    auto editorDocument = bridge->editorDocument(document.session);
    ASSERT_TRUE(editorDocument);
    EXPECT_EQ(editorDocument->currentHost(), &document.serial);
    EXPECT_TRUE(bridge->editorAvailable());
    EXPECT_EQ(bridge->assignedURLs(nullptr).size(), 1);

    Opened opened;
    auto running = begin(openings[0].second, 2, &opened);
    ASSERT_TRUE(spinUntil([&] { return opened.finished; }));
    ASSERT_TRUE(opened.session) << opened.failure;
    // The UI is asked for once, with the window attached above.
    EXPECT_EQ(askedWindows, QList<QObject*>{&window});
    EXPECT_EQ(prompts->alerts.size(), 1) << "the activity question is asked on the session's window";
    EXPECT_TRUE(document.serial.firstDrive(2)->isBeingEdited());
    EXPECT_GE(changes, 1) << "a lease announces a change";

    // Only the state changes here. The document fetched earlier must then answer with the network
    // host, so it may not hold on to the host it gave before.
    document.state.transport = CompanionSession::Transport::network;
    EXPECT_EQ(editorDocument->currentHost(), &document.tcp) << "the current host is asked afresh";
    companion.unregisterSession(document.session);
    // The test still holds the editor document, but after unregistering it has no host to offer,
    // and the bridge no longer hands out a document for the session.
    EXPECT_EQ(editorDocument->currentHost(), nullptr);
    EXPECT_FALSE(bridge->editorDocument(document.session));
}

// The workspace unregisters its session and registers it again around a transport switch and around a
// reconnection after a refused close; the window that shows the session is reported only once, when it
// is first shown.
TEST(CompanionEditorBridge, TheSessionsWindowStaysKnownAcrossTransportSwitchesAndReconnections) {
    // A row gives the transport in use when the session is registered again: network stands for a
    // switch, serial for a plain reconnection.
    struct Relink {
        const char* name;
        CompanionSession::Transport transportAfter;
    };
    for (const Relink& relink : {Relink{"serial to network", CompanionSession::Transport::network},
                                 Relink{"reconnection", CompanionSession::Transport::serial}}) {
        SCOPED_TRACE(relink.name);
        Harness harness;
        writeDesktopEntry(companionEntry(harness.folder, "fixed"), matchingKeys());
        harness.services.makeEditorHost = {};
        Document& document = harness.addDocument();
        std::string game = harness.folder.write("Game.dsk", std::vector<std::uint8_t>(1024, 'g'));
        document.serial.insertVirtualDisk(1, game);
        // The image goes into the drive of both hosts, because the row decides which of them is
        // current when the edit starts.
        document.tcp.insertVirtualDisk(1, game);
        TessarineCompanion& companion = harness.companion();
        auto prompts = std::make_shared<FirstButtonPrompts>();
        auto ui = std::make_shared<DiskEditorUI>(nullptr, prompts);
        std::vector<std::shared_ptr<TessarineEditorHost>> openings;
        auto bridge = CompanionEditorBridge::install(
            companion, [&](QObject*) { return ui; },
            [&](std::int64_t, std::shared_ptr<TessarineEditorHost> host) { openings.push_back(host); });
        QObject window;
        companion.attachWindow(&window, document.session);

        // The transport changes while the session is unregistered, and attachWindow is not called
        // again, so the window found below must have been remembered from before.
        companion.unregisterSession(document.session);
        document.state.transport = relink.transportAfter;
        companion.registerSession(document.session);

        EXPECT_EQ(companion.window(document.session), &window)
            << "library insertions and the permission sheet ask for the same window";
        companion.edit(1, document.session);
        ASSERT_EQ(openings.size(), 1u);
        Opened opened;
        auto running = begin(openings[0], 1, &opened);
        ASSERT_TRUE(spinUntil([&] { return opened.finished; }));
        EXPECT_TRUE(opened.session) << opened.failure;
        EXPECT_EQ(prompts->alerts.size(), 1);
        // The expectation above lets the test go on after a failure, so the lease is looked at
        // only if there is a session. It must be on the host of the transport now in use.
        if (opened.session) {
            EXPECT_TRUE(document.state.transport == CompanionSession::Transport::network
                            ? document.tcp.firstDrive(1)->isBeingEdited()
                            : document.serial.firstDrive(1)->isBeingEdited());
        }
    }
}

TEST(CompanionEditorBridge, AWindowIsForgottenWithItsSession) {
    Harness harness;
    TessarineCompanion& companion = harness.companion();
    QObject window;
    {
        // The reference ends with this block, before the documents it points into are cleared.
        Document& first = harness.addDocument();
        companion.attachWindow(&window, first.session);
        ASSERT_EQ(companion.window(first.session), &window);
        companion.unregisterSession(first.session);
        EXPECT_EQ(companion.window(first.session), nullptr) << "an unregistered session has no window";
    }
    // Destroying the old document frees its address, which the next one may take over. A window
    // still stored under that address would then turn up for the new session.
    harness.documents.clear();
    Document& next = harness.addDocument();
    companion.registerSession(next.session);
    EXPECT_EQ(companion.window(next.session), nullptr) << "a new session at the old address has none";
}

} // namespace
