// The update controller's windows on Qt Widgets: its alerts and the addresses it opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "UpdateControllerFixture.h"
#include "ViewTestSupport.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Updates/AppUpdateWidgetUserInterface.h"
#include "updates/AppUpdateTexts.h"

using namespace update_controller_fixture;

namespace {

// Returns the first visible message box among the top-level widgets, or null. Hidden boxes are
// passed over, so one that was closed but not yet deleted is not mistaken for an open alert.
QMessageBox* openAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

} // namespace

// The controller's alerts go through the window's prompts as sheets on the key window.
TEST(AppUpdateWidgetUserInterface, AlertsKeepTheirButtonOrderAndAnswerReturnWithTheDefault) {
    QWidget main;
    main.setWindowTitle("Tessarine");
    main.resize(700, 500);
    main.show();
    QApplication::setActiveWindow(&main);
    WindowRegistry registry;
    const ViewContext context(std::make_shared<DialogPrompts>(), UserDefaults::inMemory(), registry);
    AppUpdateWidgetUserInterface windows(context);
    EXPECT_EQ(windows.alertWindow(), QApplication::activeWindow());

    platform::Alert consent;
    consent.title = updates::texts::consentMessage();
    consent.message = updates::texts::consentInformative("Tessarine for Yarrow Rozo");
    consent.buttons = {updates::texts::share(), updates::texts::dontShare()};
    // These are indexes into the button list. Entry 1 is "Don't Share", so both Return and Escape
    // decline.
    consent.defaultButton = 1;
    consent.escapeButton = 1;
    // Neither of the two button indexes is -5, so the wait below can tell "no answer yet" from
    // either answer.
    int answer = -5;
    // The call has to return with the box already up and the answer still pending: the next line
    // looks for the box without running the event loop.
    windows.prompts().alert(windows.alertWindow(), consent, [&](int chosen) { answer = chosen; });
    QMessageBox* box = openAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Share basic platform information?");
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QString::fromUtf8("Don\u2019t Share"));
    viewTest::screenshot(box, "updates-consent-alert");
    // The key goes to the box and not to a button, so it is the dialog's default button that has
    // to react. The answer may arrive after the key event, hence the wait.
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return answer != -5; }));
    EXPECT_EQ(answer, 1);
}

// Addresses go to the desktop through the same prompts, and only https ones.
TEST(AppUpdateWidgetUserInterface, OnlyHttpsAddressesAreHandedToTheDesktop) {
    FakeViewContext context;
    AppUpdateWidgetUserInterface windows(context);
    windows.openURL(QUrl("http://example.test/"));
    windows.openURL(QUrl("file:///etc/passwd"));
    windows.openURL(QUrl("https://example.test/privacy/"));
    // The whole list is compared, so the test fails if the http or file address gets through as
    // well as if the https one is lost.
    EXPECT_EQ(context->openedUrls, QList<QUrl>({QUrl("https://example.test/privacy/")}));
}
