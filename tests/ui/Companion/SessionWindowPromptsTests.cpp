/*
 * Checks the two adapters between the companion and the user interface: the prompts that ask on a
 * session's window, and the companion session that reads a live document. Sheets are opened under
 * a random key, found or ended by that key, and answer through a callback with a button index or
 * the aborted response. The application chooser runs against fake prompts, so its request can be
 * inspected without a dialog. The session adapter is made by a factory from a key, and its values
 * are compared with the drivers it reads.
 */
#include "ui/Companion/DocumentCompanionSession.h"
#include "ui/Companion/SessionWindowPrompts.h"
#include "ui/Kit/DialogPrompts.h"

#include "Companion/Integration/TessarineCompanion.h"

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"

#include "FakeEnvironment.h"
#include "FakePrompts.h"
#include "ViewTestSupport.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// The order of the buttons sets the response: 0 for allowing, 1 for declining. The name goes into
// the message unescaped, so markup in it reaches the sheet as it is.
CompanionUserInterface::Alert permissionAlert(const QString& name) {
    CompanionUserInterface::Alert alert;
    alert.title = QStringLiteral("Allow disk copies from Yarrow Rozo?");
    alert.message = QStringLiteral("Yarrow Rozo wants to send %1 to TS1 on usbserial-A10K. Allow further "
                                   "transfers to this serial connection until it disconnects or its window "
                                   "closes. Replaced disks are retained as recovery copies.")
                        .arg(name);
    alert.buttons = QStringList{QStringLiteral("Allow for This Connection"), QStringLiteral("Decline")};
    return alert;
}

// Keeps the last response of a sheet. The optional tells "not answered yet" from response 0, which
// is a real answer. The callback captures this object's address, so the object must stay in place
// for as long as the sheet can still answer.
struct Answer {
    std::optional<int> response;
    std::function<void(int)> callback() {
        return [this](int value) { response = value; };
    }
};

TEST(SessionWindowPrompts, ThePermissionSheetShowsOutsideNamesAsPlainTextAndAnswersOnce) {
    SessionWindowPrompts prompts(std::make_shared<DialogPrompts>());
    QMainWindow window;
    viewTest::present(&window, QSize(720, 480));
    const common::Uuid key = common::Uuid::random();
    Answer answer;

    prompts.showSheet(key, &window, permissionAlert(QStringLiteral("<b>Adventure</b>.dsk")),
                      answer.callback());
    // The cast gives null both when no sheet is open under the key and when the sheet is not a
    // message box, so the assertion covers both.
    auto* sheet = qobject_cast<QMessageBox*>(prompts.sheet(key));
    ASSERT_TRUE(sheet);
    viewTest::settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
    // A message box is made of several labels, so the flag gathers whether at least one holds the
    // name with its tags intact, while the format check applies to each label.
    bool literal = false;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        EXPECT_NE(label->textFormat(), Qt::RichText);
        literal = literal || label->text().contains(QStringLiteral("<b>Adventure</b>.dsk"));
    }
    EXPECT_TRUE(literal);
    viewTest::screenshot(sheet, QStringLiteral("companion-permission-sheet"));

    auto* allow = sheet->findChild<QPushButton*>(QStringLiteral("companion-permission-sheet-button-0"));
    ASSERT_TRUE(allow);
    EXPECT_EQ(allow->text(), QStringLiteral("Allow for This Connection"));
    // The click goes to the real button, so the path from button to index to callback is tested as
    // a whole.
    QTest::mouseClick(allow, Qt::LeftButton);
    viewTest::settle();
    EXPECT_EQ(answer.response, 0);
}

TEST(SessionWindowPrompts, ASheetEndedFromOutsideOrByItsWindowClosingAnswersAborted) {
    SessionWindowPrompts prompts(std::make_shared<DialogPrompts>());
    auto window = std::make_unique<QMainWindow>();
    viewTest::present(window.get(), QSize(600, 400));
    const common::Uuid ended = common::Uuid::random();
    const common::Uuid orphaned = common::Uuid::random();
    Answer first;
    Answer second;

    prompts.showSheet(ended, window.get(), permissionAlert("A.dsk"), first.callback());
    // Ending the sheet has to answer before the call returns: the next line checks the response
    // without running the event loop.
    prompts.endSheet(ended);
    EXPECT_EQ(first.response, CompanionUserInterface::abortedResponse);

    prompts.showSheet(orphaned, window.get(), permissionAlert("B.dsk"), second.callback());
    // The sheet is a child of the window and is destroyed with it. The waiting caller must still
    // get an answer during that destruction, or it would wait forever.
    window.reset();
    EXPECT_EQ(second.response, CompanionUserInterface::abortedResponse);
    EXPECT_EQ(first.response, CompanionUserInterface::abortedResponse) << "answered once";
}

// The companion application is chosen through the prompts, among desktop entries; a cancelled chooser
// answers with no path.
TEST(SessionWindowPrompts, TheCompanionApplicationIsChosenThroughThePromptsAmongDesktopEntries) {
    // The fake is shared with the prompts, so the test can still queue answers and read the
    // requests after handing it over.
    auto fake = std::make_shared<FakePrompts>();
    SessionWindowPrompts prompts(fake);
    // One answer for each pass of the loop. The empty path is how the fake reports a cancelled
    // chooser, and it must arrive as no value, not as an empty path.
    fake->fileAnswers = {QStringLiteral("/opt/rozo/rozo.desktop"), QString()};
    std::vector<std::optional<QString>> answers;
    for (int i = 0; i < 2; ++i) {
        prompts.chooseDesktopEntry(QStringLiteral("Choose Yarrow Rozo"),
                                   [&](std::optional<QString> path) { answers.push_back(path); });
    }
    EXPECT_EQ(answers,
              (std::vector<std::optional<QString>>{QStringLiteral("/opt/rozo/rozo.desktop"), std::nullopt}));
    // Stops the test before front() is called on an empty list.
    ASSERT_EQ(fake->chooserRequests.size(), 2);
    const platform::ChooserRequest& request = fake->chooserRequests.front();
    EXPECT_EQ(request.kind, platform::ChooserRequest::Kind::openFile);
    EXPECT_EQ(request.title, "Choose Yarrow Rozo");
    EXPECT_EQ(request.folder, "/usr/share/applications");
    EXPECT_EQ(request.nameFilters, QStringList{"Applications (*.desktop)"});
    EXPECT_EQ(request.identifier, SessionWindowPrompts::chooserObjectName);
}

TEST(DocumentCompanionSession, ReadsTheSessionsTransportAndSerialLink) {
    FakeEnvironment environment;
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document(
        TessarineHostEnvironment{environment.scheduler, environment.clock, environment.console, {}, {}},
        ports, TessarineDocument::ConnectionType::network);
    TessarineSession live(document);
    TessarineCompanion companion{TessarineCompanion::Services{}};
    // Binds the companion to the factory so that the cases below vary only the key.
    const auto make = [&companion, factory = DocumentCompanionSession::factory()](const SessionKey& key) {
        return factory(companion, key);
    };

    // A key that names no session, never one or one that is gone, makes no companion session.
    EXPECT_FALSE(make(SessionKey()));
    // Declared outside the block so that the key outlives its session. It makes a companion
    // session inside the block and none after it, which shows that the key follows the session's
    // lifetime.
    SessionKey goneKey;
    {
        TessarineSession gone(document);
        goneKey = gone;
        EXPECT_TRUE(make(goneKey));
    }
    EXPECT_FALSE(make(goneKey));
    auto session = make(live);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->key().get(), &live);
    EXPECT_EQ(session->connectionType(), CompanionSession::Transport::network);
    EXPECT_EQ(&session->currentHost(), &document.tcpDriver().host());
    // The same companion session is asked again after the switch. Transport and host must both
    // follow the document, so neither may be remembered from when the session was made.
    document.setConnectionType(TessarineDocument::ConnectionType::serial);
    EXPECT_EQ(session->connectionType(), CompanionSession::Transport::serial);
    EXPECT_EQ(&session->currentHost(), &document.serialDriver().host());
    EXPECT_FALSE(session->serialIsConnected());
    document.serialDriver().configure(QStringLiteral("/dev/ttyUSB7"), 57600, false);
    EXPECT_EQ(session->serialPortName(), "/dev/ttyUSB7");
    // The identity is the serial driver's, renewed when its port opens.
    const QByteArray identity = document.serialDriver().connectionIdentity().toRfc4122();
    // Qt returns the identity as 16 bytes in RFC 4122 order. They are copied into an array because
    // common::Uuid is built from one here, and both sides then compare as the same type.
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), identity.constData(), bytes.size());
    EXPECT_EQ(session->serialConnectionIdentity(), common::Uuid(bytes));
}

} // namespace
