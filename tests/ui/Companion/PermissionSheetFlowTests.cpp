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

// The companion with the real sheets, and one connected session whose window is shown.
struct SheetFlow {
    explicit SheetFlow(QSize size = QSize(760, 520)) {
        document.state.connected = true;
        document.state.portName = QStringLiteral("usbserial-A10K");
        window->setWindowTitle(QStringLiteral("Tessarine"));
        viewTest::present(window.get(), size);
        companion.attachWindow(window.get(), document.session);
    }

    // The open sheet's button (0 allows, 1 declines).
    QPushButton* sheetButton(int index) const {
        QMessageBox* sheet = openSheet(*window);
        return sheet ? sheet->findChild<QPushButton*>(
                           QStringLiteral("companion-permission-sheet-button-%1").arg(index))
                     : nullptr;
    }

    // The companion is made with the services it has when first asked for: the sheets first.
    static TessarineCompanion& companionAskingOn(Harness& harness, SessionWindowPrompts& prompts) {
        harness.services.userInterface = &prompts;
        return harness.companion();
    }

    Harness harness;
    SessionWindowPrompts prompts{std::make_shared<DialogPrompts>()};
    Document& document = harness.addDocument();
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    TessarineCompanion& companion = companionAskingOn(harness, prompts);
};

TEST(PermissionSheetFlow, AllowingOnTheSheetInsertsAndDecliningRefuses) {
    SheetFlow f;
    Document& document = f.document;
    TessarineCompanion& companion = f.companion;

    CompanionDiskTransfer::Request request = transferRequest(document, 0, "Pinball.dsk");
    Receipt first = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(*f.window) != nullptr; }));
    QMessageBox* sheet = openSheet(*f.window);
    EXPECT_EQ(sheet->text(), "Allow disk copies from Yarrow Rozo?");
    viewTest::screenshot(sheet, QStringLiteral("companion-permission-sheet-pinball"));
    QPushButton* decline = f.sheetButton(1);
    ASSERT_TRUE(decline);
    QTest::mouseClick(decline, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(first.id); }));
    EXPECT_EQ(companion.receipt(first.id)->message, "Tessarine declined this disk transfer.");
    EXPECT_FALSE(document.serial.firstDrive(0));

    Receipt second = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(*f.window) != nullptr; }));
    QPushButton* allow = f.sheetButton(0);
    ASSERT_TRUE(allow);
    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(second.id); }));
    EXPECT_EQ(companion.receipt(second.id)->status, Receipt::Status::received);
    ASSERT_TRUE(document.serial.firstDrive(0));

    request.drive = 1;
    Receipt third = Receipt::decode(companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return !companion.isTransferRunning(third.id); }));
    EXPECT_EQ(companion.receipt(third.id)->status, Receipt::Status::received);
    EXPECT_EQ(openSheet(*f.window), nullptr) << "no sheet for an allowed connection";
}

TEST(PermissionSheetFlow, ClosingTheSessionWindowDeclinesTheOpenTransfer) {
    SheetFlow f(QSize(600, 400));
    CompanionDiskTransfer::Request request = transferRequest(f.document, 2, "Game.dsk", 512);
    Receipt sent = Receipt::decode(f.companion.handle("sendDisk", request.encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(*f.window) != nullptr; }));

    f.window.reset();
    ASSERT_TRUE(spinUntil([&] { return !f.companion.isTransferRunning(sent.id); }));

    EXPECT_EQ(f.companion.receipt(sent.id)->message, "Tessarine declined this disk transfer.");
    EXPECT_FALSE(f.companion.hasPendingTransfers()) << "a later transfer is not kept busy";
}

} // namespace

// The companion has the focus while it asks: the session's own window is brought to the front and
// made active over whichever window had the focus (also from the dock), and the sheet opens on it.
TEST(PermissionSheetFlow, TheSessionWindowComesUpOverTheWindowThatHadTheFocus) {
    SheetFlow f;
    QMainWindow& session = *f.window;
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    const auto focusOther = [&] {
        viewTest::present(&other, QSize(400, 300));
        other.activateWindow();
        return spinUntil([&] { return QApplication::activeWindow() == &other; });
    };

    ASSERT_TRUE(focusOther());
    f.prompts.activateApplication(&session);
    EXPECT_TRUE(spinUntil([&] { return QApplication::activeWindow() == &session; }));

    session.showMinimized();
    ASSERT_TRUE(focusOther());
    f.prompts.activateApplication(&session);
    EXPECT_TRUE(
        spinUntil([&] { return !session.isMinimized() && QApplication::activeWindow() == &session; }));

    // The whole road: a transfer brings the session's window up with its sheet.
    ASSERT_TRUE(focusOther());
    const Receipt waiting = Receipt::decode(
        f.companion.handle("sendDisk", transferRequest(f.document, 0, "Pinball.dsk").encode()));
    ASSERT_TRUE(spinUntil([&] { return openSheet(session) != nullptr; }));
    EXPECT_NE(QApplication::activeWindow(), &other);
    QPushButton* decline = f.sheetButton(1);
    ASSERT_TRUE(decline);
    QTest::mouseClick(decline, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !f.companion.isTransferRunning(waiting.id); }));
}
