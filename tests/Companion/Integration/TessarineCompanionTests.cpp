/*
 * Drives the companion object through a Harness and checks which sessions it holds, which desktop
 * entry it accepts as the companion application, and how it answers edit, locate and reveal
 * requests. Registry tests add documents, call the object directly, then compare its state with
 * what the harness recorded, such as lookups, editor openings and shown folders. Candidate tests
 * write desktop entries into a temporary folder, starting from matchingKeys() and altering one
 * key, path or file mode at a time. The companion reaches its surroundings through harness fields,
 * so a test has to set those fields before the call that uses them.
 */
#include "IntegrationTestSupport.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionPeerIdentity.h"
#include "Companion/Integration/CompanionApplication.h"

#include <gtest/gtest.h>

#include <functional>

using namespace integration_test;

namespace {

// The lookup counter shows when the application is checked. It reaches 1 at the first
// registration, stays there through the duplicate registration and the window attachment, and
// reaches 2 once the session has been removed and registered again. A check is therefore tied to a
// session entering the registry, not to each call.
TEST(TessarineCompanionRegistry, RegisteringTwiceKeepsOneEntryAndChecksOnce) {
    Harness harness;
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();

    companion.registerSession(document.session);
    companion.registerSession(document.session);

    EXPECT_TRUE(companion.isRegistered(document.session));
    EXPECT_EQ(harness.registryLookups, 1);
    EXPECT_EQ(companion.window(document.session), nullptr);

    QObject window;
    companion.attachWindow(&window, document.session);
    EXPECT_EQ(companion.window(document.session), &window);
    EXPECT_EQ(harness.registryLookups, 1);

    // window() answers null for an unregistered session although the attachment itself is kept,
    // which the last expectation of this test shows. Dropping the window here would break the
    // return of the session.
    companion.unregisterSession(document.session);
    EXPECT_FALSE(companion.isRegistered(document.session));
    EXPECT_EQ(companion.window(document.session), nullptr);
    companion.registerSession(document.session);
    EXPECT_EQ(harness.registryLookups, 2);
    // Registered again (a transport switch does so), the session is still shown by the same window.
    EXPECT_EQ(companion.window(document.session), &window);
}

TEST(TessarineCompanionRegistry, EditingWithoutAMatchingCompanionSetsTheNoticeAndOpensNothing) {
    Harness harness;
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();

    // The session was not registered beforehand, yet isRegistered() is true afterwards, so edit()
    // has to enter the session itself before it looks for the application.
    companion.edit(1, document.session);

    EXPECT_TRUE(companion.isRegistered(document.session));
    EXPECT_FALSE(companion.editorAvailable());
    // An empty optional never equals a string, so this fails both on a missing notice and on a
    // wrong text.
    EXPECT_EQ(companion.notice(), QString("Install the matching Yarrow Rozo version to edit disks."));
    EXPECT_TRUE(harness.editorOpenings.empty());
}

TEST(TessarineCompanionRegistry, EditingWithAMatchingCompanionOpensTheEditorForTheDrive) {
    Harness harness;
    // The entry must be on disk before edit() runs, because the check made during that call looks
    // for it.
    writeDesktopEntry(companionEntry(harness.folder, "fixed"), matchingKeys());
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();

    companion.edit(2, document.session);

    EXPECT_TRUE(companion.editorAvailable());
    EXPECT_EQ(companion.applicationLocation(), harness.services.fixedApplicationLocation);
    // Comparing the whole list pins two things: the drive number arrives unchanged, and the editor
    // is opened exactly once.
    EXPECT_EQ(harness.editorOpenings, std::vector<std::int64_t>{2});
    EXPECT_FALSE(companion.notice());
}

// Each refused row spoils a single key of a set that otherwise passes, so a failing row points at
// one rule. The first row has to pass, or the refusals below it would prove nothing about the key
// they change.
TEST(CompanionApplicationTest, CandidateTable) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        const char* key;
        std::optional<std::string> value; // none: the key is left out
        bool passes;
    };
    // The protocol is compared as text: "1.0" is refused although it equals 1 as a number. The
    // version row uses 1.2.4 against the 1.2.3 handed to passes() below. The program "sh" would
    // normally be found through PATH, so its refusal shows that a bare command name does not
    // count.
    const std::vector<Case> cases = {
        {"matching", "X-YarrowCompanionProtocolVersion", "1", true},
        {"protocol 1.0", "X-YarrowCompanionProtocolVersion", "1.0", false},
        {"protocol 2", "X-YarrowCompanionProtocolVersion", "2", false},
        {"no protocol", "X-YarrowCompanionProtocolVersion", std::nullopt, false},
        {"other version", "X-Short-Version", "1.2.4", false},
        {"no version", "X-Short-Version", std::nullopt, false},
        {"other identifier", "X-Bundle-Identifier", "com.example.other", false},
        {"no identifier", "X-Bundle-Identifier", std::nullopt, false},
        {"program missing", "TryExec", "/nonexistent/yarrow-rozo", false},
        {"relative program", "TryExec", "sh", false},
        {"no program", "TryExec", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // A fresh map for each row keeps one row's changed or erased key from causing the refusal
        // of the next.
        auto keys = matchingKeys();
        if (c.value) {
            keys[c.key] = *c.value;
        } else {
            keys.erase(c.key);
        }
        // The rows reuse one entry name, so passes() has to read the file on each call. A result
        // remembered by path would carry the first row's acceptance into the refused rows.
        std::string path = writeDesktopEntry(companionEntry(folder, "entry"), keys);
        EXPECT_EQ(CompanionApplication::passes(QString::fromStdString(path), QStringLiteral("1.2.3")),
                  c.passes)
            << c.name;
    }

    // The table refuses the same missing key when 1.2.3 is expected. Here nothing is expected, and
    // the entry passes. The version rule is thus equality of two optional values, not that a
    // version must be present.
    auto keys = matchingKeys();
    keys.erase("X-Short-Version");
    std::string unversioned = writeDesktopEntry(companionEntry(folder, "unversioned"), keys);
    EXPECT_TRUE(CompanionApplication::passes(QString::fromStdString(unversioned), std::nullopt))
        << "two missing versions are equal";
    // Nothing was written at this path. The check has to answer false for it, since an exception
    // would end the test as a failure.
    EXPECT_FALSE(
        CompanionApplication::passes(QString::fromStdString(companionEntry(folder, "absent")), "1.2.3"));
    EXPECT_FALSE(CompanionApplication::passes(QString::fromStdString(folder.path().string()), "1.2.3"))
        << "a folder is no entry";
}

// One rule: an entry that the companion-application test accepts (and so Locate Yarrow Rozo…) is one
// that opening the library accepts, and an entry the library would refuse is refused by the test.
TEST(CompanionApplicationTest, TheApplicationTestAndTheLibrarysIdentityCheckAgree) {
    TemporaryFolder folder;
    // The program is a private copy of the shell because the test changes its mode, which must not
    // be tried on the system's own file.
    std::filesystem::create_directories(folder.file("bin"));
    const std::string program = folder.file("bin/yarrow-rozo");
    std::filesystem::copy_file("/bin/sh", program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    struct Case {
        const char* name;
        std::string place; // the entry's path
        // Edits a fresh matching set before the entry is written, whereas the next member acts on
        // the finished file. A row can therefore spoil the contents, the file's mode, or neither.
        std::function<void(std::map<std::string, std::string>&)> keys;
        std::function<void(const std::string& entry)> after; // done to the written entry
        bool passes;
    };
    const auto none = [](auto&) {};
    const auto nothing = [](const std::string&) {};
    // The two file name rows carry fully matching keys, so their refusal rests on the name alone.
    // Mode 0666 makes the entry writable by group and others, and 0777 does the same for the
    // program while the entry keeps its mode, so the two permission checks are seen separately.
    const std::vector<Case> cases = {
        {"the companion's own name", companionEntry(folder, "a"), none, nothing, true},
        {"its own program", companionEntry(folder, "b"), [&](auto& k) { k["TryExec"] = program; }, nothing,
         true},
        {"any other file name", folder.file("c/yarrow.desktop"), none, nothing, false},
        {"another identifier's name", folder.file("d/com.example.other.desktop"), none, nothing, false},
        {"an entry others may change", companionEntry(folder, "e"), none,
         [](const std::string& entry) { std::filesystem::permissions(entry, std::filesystem::perms(0666)); },
         false},
        {"a program others may change", companionEntry(folder, "f"), [&](auto& k) { k["TryExec"] = program; },
         [&](const std::string&) { std::filesystem::permissions(program, std::filesystem::perms(0777)); },
         false},
    };
    for (const Case& c : cases) {
        // The last row leaves the program at 0777. Resetting the mode first keeps the rows
        // independent of their order, so a row added after it is not refused for a mode it did not
        // set.
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        auto keys = matchingKeys();
        c.keys(keys);
        writeDesktopEntry(c.place, keys);
        // This has to follow the write, since changing the permissions of a file that does not
        // exist throws.
        c.after(c.place);
        const bool test =
            CompanionApplication::passes(QString::fromStdString(c.place), QStringLiteral("1.2.3"));
        // The library reports a refusal by throwing, so the entry counts as accepted unless a
        // Failure arrives. An exception of another kind is not caught and fails the test instead
        // of passing for a refusal.
        bool library = true;
        try {
            CompanionTransport::validateApplication(c.place, {CompanionTransport::companionBundleID},
                                                    std::string(), {});
        } catch (const CompanionTransport::Failure&) {
            library = false;
        }
        // Both results are compared with the expected value and not just with each other, because
        // two checks that agree on a wrong answer would otherwise go unnoticed.
        EXPECT_EQ(test, c.passes) << c.name;
        EXPECT_EQ(library, c.passes) << c.name << ": the library's check";
    }
}

TEST(CompanionApplicationTest, AFailingCandidateFallsThroughToTheNextOne) {
    Harness harness;
    // Version 1.2.2 makes the first candidate present but unsuitable, so the search has to go on
    // after a failed check and not just after a missing file.
    auto older = matchingKeys();
    older["X-Short-Version"] = "1.2.2";
    writeDesktopEntry(companionEntry(harness.folder, "fixed"), older);
    harness.registered = QString::fromStdString(
        writeDesktopEntry(companionEntry(harness.folder, "registered"), matchingKeys()));
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();

    companion.registerSession(document.session);

    EXPECT_TRUE(companion.editorAvailable());
    EXPECT_EQ(companion.applicationLocation(), harness.registered);

    // Removed after a successful check: nothing changes until the next check, which then finds none.
    std::filesystem::remove(harness.registered->toStdString());
    EXPECT_TRUE(companion.editorAvailable());
    // Registering a new session triggers the next check. Registering the first one again would
    // not, as it is still in the registry.
    Document& second = harness.addDocument();
    companion.registerSession(second.session);
    EXPECT_FALSE(companion.editorAvailable());
    EXPECT_FALSE(companion.applicationLocation());
}

TEST(CompanionApplicationTest, ChoosingTheApplicationByHand) {
    Harness harness;
    TessarineCompanion& companion = harness.companion();
    auto older = matchingKeys();
    older["X-Short-Version"] = "0.9";
    // The scripted interface returns this value as the user's choice, and an empty value plays the
    // cancelled chooser.
    harness.userInterface.nextChoice =
        QString::fromStdString(writeDesktopEntry(companionEntry(harness.folder, "old"), older));

    companion.locateYarrowRozo();

    EXPECT_EQ(harness.userInterface.chooserTitles,
              QStringList{"Choose the matching Yarrow Rozo application"});
    EXPECT_FALSE(companion.editorAvailable());
    EXPECT_EQ(companion.notice(),
              QString("Choose Yarrow Rozo with the same public version and companion support."));

    // The notice from the refused choice is cleared by hand, so that the expectation below can
    // tell whether cancelling sets one.
    companion.setNotice(std::nullopt);
    harness.userInterface.nextChoice = std::nullopt;
    companion.locateYarrowRozo();
    EXPECT_FALSE(companion.notice()) << "a cancelled chooser changes nothing";

    harness.userInterface.nextChoice =
        QString::fromStdString(writeDesktopEntry(companionEntry(harness.folder, "good"), matchingKeys()));
    companion.locateYarrowRozo();
    EXPECT_TRUE(companion.editorAvailable());
    EXPECT_EQ(companion.applicationLocation(), harness.userInterface.nextChoice);
    EXPECT_FALSE(companion.notice());
}

TEST(TessarineCompanionRegistry, AssignedURLsCoverBothHostsAndLeaveOutOnlyTheGivenDrive) {
    Harness harness;
    std::string first = harness.folder.write("First.dsk", std::vector<std::uint8_t>(256, 1));
    std::string second = harness.folder.write("Second.dsk", std::vector<std::uint8_t>(256, 2));
    Document& one = harness.addDocument();
    Document& two = harness.addDocument();
    // The first file sits in two serial drives of one session, the second in a TCP drive there and
    // a serial drive of the other session. That gives four URLs for two files, so duplicates have
    // to be kept.
    one.serial.insertVirtualDisk(0, first);
    one.serial.insertVirtualDisk(1, first);
    one.tcp.insertVirtualDisk(2, second);
    two.serial.insertVirtualDisk(3, second);
    TessarineCompanion& companion = harness.companion();
    companion.registerSession(one.session);
    companion.registerSession(two.session);

    QList<QUrl> all = companion.assignedURLs();
    EXPECT_EQ(all.size(), 4);
    EXPECT_EQ(all.count(QUrl::fromLocalFile(QString::fromStdString(first))), 2);
    EXPECT_EQ(all.count(QUrl::fromLocalFile(QString::fromStdString(second))), 2);

    // The drive is left out by identity, not by path. Filtering by path would bring the count for
    // the first file from 2 to 0 instead of 1.
    QList<QUrl> without = companion.assignedURLs(one.serial.firstDrive(0).get());
    EXPECT_EQ(without.count(QUrl::fromLocalFile(QString::fromStdString(first))), 1)
        << "the other drive serving the same file stays";
}

TEST(TessarineCompanionRegistry, OnlySerialSessionsWithAnOpenNamedPortAreConnected) {
    Harness harness;
    Document& serial = harness.addDocument();
    Document& network = harness.addDocument();
    Document& closed = harness.addDocument();
    Document& unnamed = harness.addDocument();
    // Each of the other three documents misses a single condition: the network one has the wrong
    // transport, the unnamed one an empty port name, and the closed one keeps the harness default
    // and is never marked connected.
    serial.state.connected = true;
    network.state.connected = true;
    network.state.transport = CompanionSession::Transport::network;
    unnamed.state.connected = true;
    unnamed.state.portName.clear();
    TessarineCompanion& companion = harness.companion();
    for (Document* document : {&serial, &network, &closed, &unnamed}) {
        companion.registerSession(document->session);
    }

    auto connected = companion.connectedSessions();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].first, serial.state.identity);
    EXPECT_EQ(connected[0].second->key().get(), &serial.session);
}

TEST(TessarineCompanionRegistry, ShowingReceivedDisksCreatesTheFolderFirst) {
    Harness harness;
    TessarineCompanion& companion = harness.companion();

    companion.revealReceivedDisks();

    EXPECT_TRUE(std::filesystem::is_directory(harness.services.receivedDisksRoot));
    EXPECT_EQ(harness.userInterface.shownFolders,
              QStringList{QString::fromStdString(harness.services.receivedDisksRoot)});

    // A regular file takes the place of the parent folder, so creating the folder below it must
    // fail.
    harness.services.receivedDisksRoot = harness.folder.write("blocker", std::string("x")) + "/ReceivedDisks";
    // A new object is built after the path changed, so it works with the new path however it holds
    // its services.
    TessarineCompanion blocked(harness.services);
    blocked.revealReceivedDisks();
    EXPECT_TRUE(blocked.notice());
    // The count is still 1 from the first reveal: when the folder cannot be created, none is
    // shown.
    EXPECT_EQ(harness.userInterface.shownFolders.size(), 1);
}

} // namespace
