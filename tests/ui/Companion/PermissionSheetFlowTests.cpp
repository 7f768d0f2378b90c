// The disk-transfer service with the real sheets on a real window: the permission sheet appears on the
// session's window, and its buttons decide the transfer.
#include "ui/Companion/SessionWindowPrompts.h"
#include "ui/Kit/DialogPrompts.h"

#include "IntegrationTestSupport.h"
#include "ViewTestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace integration_test;
using CompanionDiskTransfer::Receipt;

namespace {

QMessageBox* openSheet(QWidget& window) {
    for (QMessageBox* box : window.findChildren<QMessageBox*>(SessionWindowPrompts::sheetObjectName)) {
        if (box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

TEST(PermissionSheetFlow, AllowingOnTheSheetInsertsAndDecliningRefuses) {
    Harness harness;
    SessionWindowPrompts prompts(std::make_shared<DialogPrompts>());
    harness.services.userInterface = &prompts;
    Document& document = harness.addDocument();
    document.state.connected = true;
    document.state.portName = QStringLiteral("usbserial-A10K");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessarine"));
    viewTest::present(&window, QSize(760, 520));
    TessarineCompanion& companion = harness.companion();
    companion.attachWindow(&window, &document.object);

    CompanionDiskTransfer::Request request = transferRequest(document, 0, "Pinball.dsk");
    Receipt first = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(window) != nullptr; }));
    QMessageBox* sheet = openSheet(window);
    EXPECT_EQ(sheet->text(), "Allow disk copies from Yarrow Rozo?");
    viewTest::screenshot(sheet, QStringLiteral("companion-permission-sheet-pinball"));
    auto* decline = sheet->findChild<QPushButton*>(QStringLiteral("companion-permission-sheet-button-1"));
    ASSERT_TRUE(decline);
    QTest::mouseClick(decline, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(first.id); }));
    EXPECT_EQ(companion.receipt(first.id)->message, "Tessarine declined this disk transfer.");
    EXPECT_FALSE(document.serial.firstDrive(0));

    Receipt second = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(window) != nullptr; }));
    auto* allow =
        openSheet(window)->findChild<QPushButton*>(QStringLiteral("companion-permission-sheet-button-0"));
    ASSERT_TRUE(allow);
    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(second.id); }));
    EXPECT_EQ(companion.receipt(second.id)->status, Receipt::Status::received);
    ASSERT_TRUE(document.serial.firstDrive(0));

    request.drive = 1;
    Receipt third = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(third.id); }));
    EXPECT_EQ(companion.receipt(third.id)->status, Receipt::Status::received);
    EXPECT_EQ(openSheet(window), nullptr) << "no sheet for an allowed connection";
}

TEST(PermissionSheetFlow, ClosingTheSessionWindowDeclinesTheOpenTransfer) {
    Harness harness;
    SessionWindowPrompts prompts(std::make_shared<DialogPrompts>());
    harness.services.userInterface = &prompts;
    Document& document = harness.addDocument();
    document.state.connected = true;
    auto window = std::make_unique<QMainWindow>();
    viewTest::present(window.get(), QSize(600, 400));
    TessarineCompanion& companion = harness.companion();
    companion.attachWindow(window.get(), &document.object);
    CompanionDiskTransfer::Request request = transferRequest(document, 2, "Game.dsk", 512);
    Receipt sent = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(*window) != nullptr; }));

    window.reset();
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(sent.id); }));

    EXPECT_EQ(companion.receipt(sent.id)->message, "Tessarine declined this disk transfer.");
    EXPECT_FALSE(companion.hasPendingTransfers()) << "a later transfer is not kept busy";
}

} // namespace

// The companion has the focus while it asks: the session's own window is brought to the front and
// made active over whichever window had the focus (also from the dock), and the sheet opens on it.
TEST(PermissionSheetFlow, TheSessionWindowComesUpOverTheWindowThatHadTheFocus) {
    Harness harness;
    SessionWindowPrompts prompts(std::make_shared<DialogPrompts>());
    harness.services.userInterface = &prompts;
    Document& document = harness.addDocument();
    document.state.connected = true;
    document.state.portName = QStringLiteral("usbserial-A10K");
    QMainWindow session;
    session.setWindowTitle(QStringLiteral("Tessarine"));
    viewTest::present(&session, QSize(760, 520));
    harness.companion().attachWindow(&session, &document.object);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    const auto focusOther = [&] {
        viewTest::present(&other, QSize(400, 300));
        other.activateWindow();
        return spinUntil([&] { return QApplication::activeWindow() == &other; });
    };

    ASSERT_TRUE(focusOther());
    prompts.activateApplication(&session);
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &session; }));

    session.showMinimized();
    ASSERT_TRUE(focusOther());
    prompts.activateApplication(&session);
    EXPECT_TRUE(
        spinUntil([&] { return !session.isMinimized() && QApplication::activeWindow() == &session; }));

    // The whole road: a transfer brings the session's window up with its sheet.
    ASSERT_TRUE(focusOther());
    const Receipt waiting = Receipt::decode(
        harness.companion().handle("sendDisk", transferRequest(document, 0, "Pinball.dsk").encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(session) != nullptr; }));
    EXPECT_NE(QApplication::activeWindow(), &other);
    auto* decline =
        openSheet(session)->findChild<QPushButton*>(QStringLiteral("companion-permission-sheet-button-1"));
    ASSERT_TRUE(decline);
    QTest::mouseClick(decline, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !harness.companion().isTransferRunning(waiting.id); }));
}
