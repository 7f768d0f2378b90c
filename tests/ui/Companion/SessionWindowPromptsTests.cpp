#include "ui/Companion/DocumentCompanionSession.h"
#include "ui/Companion/SessionWindowPrompts.h"
#include "ui/Kit/DialogPrompts.h"

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"

#include "FakeEnvironment.h"
#include "ViewTestSupport.h"

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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
    QMessageBox* sheet = prompts.sheet(key);
    ASSERT_TRUE(sheet);
    viewTest::settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), &window);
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
    prompts.endSheet(ended);
    EXPECT_EQ(first.response, CompanionUserInterface::abortedResponse);

    prompts.showSheet(orphaned, window.get(), permissionAlert("B.dsk"), second.callback());
    window.reset();
    EXPECT_EQ(second.response, CompanionUserInterface::abortedResponse);
    EXPECT_EQ(first.response, CompanionUserInterface::abortedResponse) << "answered once";
}

TEST(DocumentCompanionSession, ReadsTheDocumentsTransportAndSerialConnection) {
    FakeEnvironment environment;
    SerialPortWatcher ports{{SerialPortWatcher::Mode::polling, std::chrono::hours(1)}};
    TessarineDocument document(
        TessarineHostEnvironment{environment.scheduler, environment.clock, environment.console, {}, {}},
        ports, TessarineDocument::ConnectionType::network);
    QObject other;
    auto factory = DocumentCompanionSession::factory();

    EXPECT_FALSE(factory(&other));
    auto session = factory(&document);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->document(), &document);
    EXPECT_EQ(session->connectionType(), CompanionSession::Transport::network);
    EXPECT_EQ(&session->currentHost(), &document.tcpDriver().host());
    document.setConnectionType(TessarineDocument::ConnectionType::serial);
    EXPECT_EQ(&session->currentHost(), &document.serialDriver().host());
    EXPECT_FALSE(session->serialIsConnected());
    EXPECT_NE(session->serialConnectionIdentity(), common::Uuid());
    EXPECT_EQ(session->serialConnectionIdentity(), session->serialConnectionIdentity());
}

} // namespace
