/*
 * Exercises the Qt UI kit mostly through real widgets: window lifecycle reporting, stored settings
 * and their binding to controls, palettes and text scale, alerts and file choosers. The settings
 * tests write to an in-memory UserDefaults and compare what the store and the widgets show.
 * Effects that arrive through the event loop are awaited with viewTest::settle() before they are
 * checked. DialogPrompts is driven with real message boxes and file dialogs, while the
 * open-or-explain test queues answers in a FakeViewContext and then reads back what was recorded.
 */
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/WindowLifecycleAccessor.h"

namespace {

// A window that refuses to close while `refuse` is set.
class Window : public QWidget {
  public:
    bool refuse = false;

  protected:
    // A close event arrives already accepted, so leaving it untouched lets close() hide the
    // window. Ignoring it keeps the window visible, which gives the tests a close attempt that
    // must not count as a close.
    void closeEvent(QCloseEvent* event) override {
        if (refuse) {
            event->ignore();
        }
    }
};

TEST(WindowLifecycle, ReportsTheWindowOnShowAndOnUpdatesAndCallsCloseOncePerAcceptedClose) {
    Window window;
    new QVBoxLayout(&window);
    int closes = 0;
    QList<QWidget*> reported;
    auto* accessor = new WindowLifecycleAccessor([&] { ++closes; }, [&](QWidget* w) { reported << w; });
    // Not in a window yet: nothing is reported.
    accessor->reportCurrentWindow();
    EXPECT_TRUE(reported.isEmpty());
    // Adding the accessor to the layout makes the window its parent, so the window deletes it.
    // Being in a window is still not enough for a report: the first one is checked after show().
    window.layout()->addWidget(accessor);
    window.show();
    viewTest::settle();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], &window);
    // The replacement adds 100 instead of 1, so the final count tells which callback ran. The
    // update itself reports the window again, taking the list from one entry to two.
    accessor->updateCallbacks([&] { closes += 100; }, [&](QWidget* w) { reported << w; });
    EXPECT_EQ(reported.size(), 2);

    window.refuse = true;
    window.close();
    viewTest::settle();
    EXPECT_EQ(closes, 0);
    window.hide();
    viewTest::settle();
    EXPECT_EQ(closes, 0) << "a plain hide is not a close";
    // The plain hide left the window invisible, so it is shown again before the close that will be
    // accepted.
    window.show();
    window.refuse = false;
    window.close();
    viewTest::settle();
    // The callback given when the window was attached runs, once.
    EXPECT_EQ(closes, 1);
}

TEST(WindowLifecycle, NothingRunsAfterTheAccessorIsReleased) {
    Window window;
    int closes = 0;
    // The parent is passed to the constructor here instead of coming from a layout, and the report
    // callback is empty, so attaching has to work without one.
    auto* accessor = new WindowLifecycleAccessor([&] { ++closes; }, {}, &window);
    window.show();
    viewTest::settle();
    EXPECT_EQ(accessor->attachedWindow(), &window);
    // Deleting a child widget also removes it from its parent, so the window does not delete it
    // again at the end of the test.
    delete accessor;
    window.close();
    viewTest::settle();
    EXPECT_EQ(closes, 0);
}

TEST(UserDefaultsKeys, TypedAccessorsGiveTheirDefaultsAndReadBackWhatWasStored) {
    auto defaults = UserDefaults::inMemory();
    EXPECT_EQ(defaults->appearance(), QStringLiteral("system"));
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.0);
    EXPECT_EQ(defaults->tessarinePresentation(), QStringLiteral("system"));
    EXPECT_FALSE(defaults->tessarineShowClickableAreas());
    EXPECT_EQ(defaults->midiPreferredOutputName(), QString());
    defaults->setAppearance(QStringLiteral("dark"));
    defaults->setUITextScale(1.3);
    defaults->setTessarinePresentation(QStringLiteral("full"));
    defaults->setTessarineShowClickableAreas(true);
    defaults->setMIDIPreferredOutputName(QStringLiteral("Synth"));
    EXPECT_EQ(defaults->appearance(), QStringLiteral("dark"));
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.3);
    EXPECT_EQ(defaults->tessarinePresentation(), QStringLiteral("full"));
    EXPECT_TRUE(defaults->tessarineShowClickableAreas());
    EXPECT_EQ(defaults->midiPreferredOutputName(), QStringLiteral("Synth"));
    // Stores text under the key of a numeric setting. It cannot be read as a number, so the
    // accessor has to give its default of 1.0, not the 1.3 stored before.
    defaults->setValue(UserDefaults::uiTextScaleKey, QStringLiteral("large"));
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.0);
}

TEST(Appearance, SettingValuesMapToSchemesAndUnknownValuesReadAsLight) {
    // Matching is exact and case-sensitive: "dark" gives the dark scheme, but "Dark" is as unknown
    // as "sepia" and reads as light, not as system.
    const struct {
        const char* value;
        Appearance appearance;
    } cases[] = {{"system", Appearance::system}, {"dark", Appearance::dark},  {"light", Appearance::light},
                 {"sepia", Appearance::light},   {"Dark", Appearance::light}, {"", Appearance::light}};
    for (const auto& c : cases) {
        EXPECT_EQ(appearanceFromSetting(QString::fromLatin1(c.value)), c.appearance) << c.value;
    }
    // The second argument decides the result for the system setting, which follows it both ways.
    // The dark setting stays dark even when it is false.
    EXPECT_TRUE(isDarkPalette(paletteFor(Appearance::system, true)));
    EXPECT_FALSE(isDarkPalette(paletteFor(Appearance::system, false)));
    EXPECT_TRUE(isDarkPalette(paletteFor(Appearance::dark, false)));
}

// Each kind of control bound to a key: shows the stored value, writes the user's change, follows an
// outside change without writing it back.
TEST(Binders, EachControlReadsWritesBackAndFollowsOutsideChanges) {
    // The values are stored before anything is bound, and they differ from the fallbacks passed
    // below (true against false, 3 against 5), so a control that showed its fallback would be
    // caught.
    auto defaults = UserDefaults::inMemory();
    defaults->setValue(QStringLiteral("flag"), true);
    defaults->setValue(QStringLiteral("choice"), QStringLiteral("b"));
    defaults->setValue(QStringLiteral("combo"), QStringLiteral("y"));
    defaults->setValue(QStringLiteral("level"), 3);

    QCheckBox box;
    bindCheckBox(&box, defaults, QStringLiteral("flag"), false);
    TessarineMenuPicker picker(QStringLiteral("Choice"), {{QStringLiteral("a"), QStringLiteral("A")},
                                                          {QStringLiteral("b"), QStringLiteral("B")}});
    bindMenuPicker(&picker, defaults, QStringLiteral("choice"), [](const UserDefaults& d) {
        return QVariant(d.value(QStringLiteral("choice")).toString());
    });
    QComboBox combo;
    combo.addItem(QStringLiteral("X"), QStringLiteral("x"));
    combo.addItem(QStringLiteral("Y"), QStringLiteral("y"));
    bindComboBox(&combo, defaults, QStringLiteral("combo"),
                 [](const UserDefaults& d) { return QVariant(d.value(QStringLiteral("combo")).toString()); });
    QSlider slider;
    // A slider clamps its value to its range, so the range has to cover the stored 3, the user's 7
    // and the outside 2.
    slider.setRange(0, 10);
    bindSlider(&slider, defaults, QStringLiteral("level"), 5);

    // One row per control lets a single loop check four widget types. `shown` reads the widget,
    // not the store. `afterUser` has to differ from the stored value and `outside` from
    // `afterUser`, otherwise a control that did nothing would pass.
    struct Control {
        const char* key;
        std::function<QVariant()> shown;
        std::function<void()> userChange;
        QVariant afterUser;
        QVariant outside;
    };
    const Control controls[] = {
        {"flag", [&] { return QVariant(box.isChecked()); }, [&] { box.click(); }, false, true},
        {"choice", [&] { return picker.selection(); }, [&] { picker.choose(0); }, QStringLiteral("a"),
         QStringLiteral("b")},
        {"combo", [&] { return combo.currentData(); },
         [&] {
             // QComboBox emits activated for a user's choice but not for setCurrentIndex(), so it
             // is emitted by hand. A handler that reads currentIndex() at this moment still sees
             // 1, the item "y"; the chosen index is in the signal's argument. Moving the index
             // afterwards makes the box show "x", so the later outside change to "y" is a visible
             // one.
             emit combo.activated(0);
             combo.setCurrentIndex(0);
         },
         QStringLiteral("x"), QStringLiteral("y")},
        {"level", [&] { return QVariant(slider.value()); }, [&] { slider.setValue(7); }, 7, 2},
    };
    for (const Control& c : controls) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(c.shown(), defaults->value(key)) << c.key << " reads the stored value";
        c.userChange();
        EXPECT_EQ(defaults->value(key), c.afterUser) << c.key << " writes back";
        // Counting starts after the user's change, so the one expected notification is that of the
        // outside setValue(). A second would mean that the control had answered with a write of
        // its own.
        int writes = 0;
        auto counter = QObject::connect(defaults.get(), &UserDefaults::changed,
                                        [&](const QString& k) { writes += k == key ? 1 : 0; });
        defaults->setValue(key, c.outside);
        EXPECT_EQ(c.shown(), c.outside) << c.key << " follows an outside change";
        EXPECT_EQ(writes, 1) << c.key << " does not write an outside change back";
        // The lambda refers to `writes` and `key`, which end with this iteration, so it must be
        // disconnected before the next control changes the store.
        QObject::disconnect(counter);
    }
}

TEST(Binders, AWindowRootFollowsTheClampedTextScale) {
    auto defaults = UserDefaults::inMemory();
    defaults->setUITextScale(1.2);
    QWidget root;
    bindTextScale(&root, defaults);
    // Values below the upper limit are adjusted too: 1.2 becomes 1.15, while 9 ends at 1.8. The
    // second value is written after binding, so the root has to follow the change.
    EXPECT_DOUBLE_EQ(textScale(&root), 1.15);
    defaults->setUITextScale(9);
    EXPECT_DOUBLE_EQ(textScale(&root), 1.8);
}

TEST(Prompts, AlertsKeepButtonOrderAndEscapeAnswersTheChosenButton) {
    platform::Alert alert;
    alert.title = QStringLiteral("Delete “Work”?");
    alert.message = QStringLiteral("<b>not bold</b>");
    alert.buttons = {QStringLiteral("Delete Profile"), QStringLiteral("Cancel")};
    alert.defaultButton = 1;
    // An escape index of -1 names no button, and the box is expected to settle on Cancel, index 1.
    // Index 0 makes Escape answer Delete Profile while Cancel stays the default button.
    const struct {
        int escape;
        const char* escapeText;
    } cases[] = {{-1, "Cancel"}, {1, "Cancel"}, {0, "Delete Profile"}};
    for (const auto& c : cases) {
        alert.escapeButton = c.escape;
        // The box is made without a parent, so nothing else would delete it.
        std::unique_ptr<QMessageBox> box(makeAlertBox(nullptr, alert));
        // Qt's default text format detects markup and would show the message in bold; plain text
        // keeps the tags as literal characters.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(box->escapeButton()->text(), QLatin1String(c.escapeText));
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
    }
}

TEST(Prompts, DialogAlertsReturnAtOnceAndAnswerLaterOnce) {
    QWidget window;
    viewTest::present(&window, QSize(400, 300));
    DialogPrompts prompts;
    platform::Alert alert;
    alert.title = QStringLiteral("Reload?");
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Reload")};
    alert.escapeButton = 0;

    // A click answers with the button's index.
    QList<int> answers;
    // The returned pointer watches the dialog without owning it and turns null when the dialog is
    // destroyed. A visible box with `answers` still empty shows that alert() did not wait for the
    // user.
    QPointer<QObject> shown = prompts.alert(&window, alert, [&](int button) { answers << button; });
    ASSERT_NE(shown, nullptr);
    auto* box = qobject_cast<QMessageBox*>(shown.data());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(answers.isEmpty());
    // The button is looked up by a name that ends in its index in alert.buttons, so this clicks
    // Reload and the answer is 1.
    viewTest::find<QPushButton>(box, QStringLiteral("tessarine-alert-button-1"))->click();
    viewTest::settle();
    EXPECT_EQ(answers, QList<int>{1});
    EXPECT_EQ(shown, nullptr);

    // Escape answers the escape button; ending the alert from outside answers "dismissed".
    shown = prompts.alert(&window, alert, [&](int button) { answers << button; });
    QTest::keyClick(qobject_cast<QWidget*>(shown.data()), Qt::Key_Escape);
    viewTest::settle();
    shown = prompts.alert(&window, alert, [&](int button) { answers << button; });
    // No settle() follows, so the dismissed answer has to be delivered while the dialog is being
    // deleted. The list then holds one entry for each of the three alerts: 1, 0 and dismissed.
    delete shown.data();
    EXPECT_EQ(answers, (QList<int>{1, 0, platform::Alert::dismissed}));
}

TEST(Prompts, WhatTheDesktopCannotOpenIsNamedInAnAlertSoTheUserCanOpenItByHand) {
    const struct {
        QUrl url;
        const char* title;
        const char* message;
    } cases[] = {
        {QUrl::fromLocalFile("/home/pat/.local/share/Tessarine/Recovery"), "The folder could not be shown",
         "No file manager is set up to open folders. The folder "
         "is:\n\n/home/pat/.local/share/Tessarine/Recovery"},
        {QUrl("https://feedback.example/tessarine?v=1"), "The page could not be opened",
         "No web browser is set up to open links. The address is:\n\nhttps://feedback.example/tessarine?v=1"},
    };
    for (const auto& c : cases) {
        const platform::Alert alert = platform::openFailureAlert(c.url);
        EXPECT_EQ(alert.title, QString::fromUtf8(c.title));
        EXPECT_EQ(alert.message, QString::fromUtf8(c.message));
        // OK is both the default and the escape button, so Return and Escape close the alert
        // without copying anything.
        EXPECT_EQ(alert.buttons[1], "OK");
        EXPECT_EQ(alert.defaultButton, 1);
        EXPECT_EQ(alert.escapeIndex(), 1);
        EXPECT_EQ(alert.style, platform::Alert::Style::warning);
    }
    EXPECT_EQ(platform::openFailureAlert(cases[0].url).buttons[0], "Copy Path");
    EXPECT_EQ(platform::openFailureAlert(cases[1].url).buttons[0], "Copy Address");

    FakeViewContext prompts;
    // The fake opener succeeds until told otherwise, so this call records the URL and raises no
    // alert.
    platform::openOrExplain(prompts.context().prompts(), nullptr, cases[0].url);
    EXPECT_TRUE(prompts->alerts.isEmpty());
    // A failing opener: the alert names the folder, and Copy Path copies it.
    prompts->openSucceeds = false;
    // Answers are taken in the order of the alerts: 0 presses Copy Path for the folder, then 1
    // presses OK for the link.
    prompts->alertAnswers << 0 << 1;
    platform::openOrExplain(prompts.context().prompts(), nullptr, cases[0].url);
    ASSERT_EQ(prompts->alerts.size(), 1);
    EXPECT_EQ(prompts->alerts[0].message, platform::openFailureAlert(cases[0].url).message);
    EXPECT_EQ(prompts->copiedTexts, QStringList{"/home/pat/.local/share/Tessarine/Recovery"});
    platform::openOrExplain(prompts.context().prompts(), nullptr, cases[1].url);
    ASSERT_EQ(prompts->alerts.size(), 2);
    EXPECT_EQ(prompts->copiedTexts.size(), 1); // OK copies nothing
    // Only web links go to the browser; a refused scheme asks nothing.
    EXPECT_FALSE(platform::openWebLink(prompts.context().prompts(), QUrl("file:///etc/passwd")));
    EXPECT_EQ(prompts->alerts.size(), 2);
    // The URL is recorded whether or not opening succeeds, so the folder appears twice, once for
    // the success and once for the failure. The file URL is absent because openWebLink() turned it
    // down before reaching the opener.
    EXPECT_EQ(prompts->openedUrls, (QList<QUrl>{cases[0].url, cases[0].url, cases[1].url}));
}

TEST(DialogPrompts, AsksTheDesktopForTheApplicationOfAFolderOrALinkScheme) {
    // A folder is looked up by its MIME type, a link by a type built from its scheme. The scheme
    // comes out in lower case, so "HTTPS" gives the https handler.
    EXPECT_EQ(desktopHandlerType(QUrl::fromLocalFile(QDir::tempPath())), "inode/directory");
    EXPECT_EQ(desktopHandlerType(QUrl("HTTPS://example.org/")), "x-scheme-handler/https");
}

// A chooser opens where the last choice of its kind of file was made; another kind, and a chooser that
// remembers nothing, open in the home folder.
TEST(DialogPrompts, AChooserOpensWhereTheLastFileOfItsKindWasChosen) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString image = folder.filePath(QStringLiteral("Game.dsk"));
    // Opening for writing creates the empty file, which has to exist for the dialog to accept it
    // as a choice.
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DialogPrompts prompts;
    // Opens a chooser of the kind and answers it with `path`, or cancels it; gives the folder it opened in.
    const auto choose = [&prompts](const QString& kind, const QString& path) {
        platform::ChooserRequest request;
        request.remembered = kind;
        // Neither a choice nor a cancel can produce this placeholder, so the comparison below also
        // fails when the callback never runs.
        QStringList chosen{QStringLiteral("unanswered")};
        prompts.choose(nullptr, request, [&chosen](QStringList paths) { chosen = std::move(paths); });
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QFileDialog*>(widget); found && found->isVisible()) {
                dialog = found;
            }
        }
        EXPECT_NE(dialog, nullptr);
        // EXPECT_NE does not stop the test, and the ASSERT macros cannot be used in a function
        // that returns a value, so a missing dialog has to be left by hand before it is
        // dereferenced.
        if (!dialog) {
            return QString();
        }
        // Read before the dialog is answered, because selectFile() with a full path can move it to
        // that file's folder.
        const QString openedIn = dialog->directory().absolutePath();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            // QFileDialog::accept() is protected; calling it through the public virtual of QDialog
            // still reaches the override.
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept, which checks the file
        }
        viewTest::settle();
        EXPECT_EQ(chosen, path.isEmpty() ? QStringList() : QStringList{path});
        return openedIn;
    };
    const QString home = QDir(QDir::homePath()).absolutePath();
    const QString there = QDir(folder.path()).absolutePath();
    // The order of these calls matters. The first finds nothing remembered, opens in the home
    // folder and chooses the image, which sets the folder for "disk image". The next two open
    // there and cancel, and the last two show that the folder is not shared with another kind or
    // with an unnamed one.
    EXPECT_EQ(choose(QStringLiteral("disk image"), image), home);
    EXPECT_EQ(choose(QStringLiteral("disk image"), QString()), there);
    EXPECT_EQ(choose(QStringLiteral("disk image"), QString()), there) << "a cancel forgets nothing";
    EXPECT_EQ(choose(QStringLiteral("import"), QString()), home);
    EXPECT_EQ(choose(QString(), QString()), home);
}

// A web address has a browser when the desktop's opener would find one through BROWSER (any of its
// commands that is installed) or the x-www-browser alternative, with no MIME default needed.
TEST(DialogPrompts, CountsTheBrowsersTheDesktopsOpenerTriesForAWebAddress) {
    // BROWSER is a colon-separated list of commands: in "gone:firefox %s" the first is not
    // installed but the second is, so it counts. Arguments such as "--new-tab" are not part of the
    // program looked up. The mailto and file rows stay false although both browsers are installed,
    // because the scheme is not a web one.
    const struct {
        const char* url;
        const char* browserVariable;
        QStringList installed;
        bool counted;
    } cases[] = {
        {"https://example.org/release", "firefox", {"firefox"}, true},
        {"http://example.org/", "gone:firefox %s", {"firefox"}, true},
        {"HTTPS://example.org/", "/opt/browser/run --new-tab", {"/opt/browser/run"}, true},
        {"https://example.org/", "", {"x-www-browser"}, true},
        {"https://example.org/", "gone", {}, false},
        {"https://example.org/", "", {}, false},
        {"mailto:someone@example.org", "firefox", {"firefox", "x-www-browser"}, false},
        {"file:///tmp/notes.txt", "firefox", {"firefox", "x-www-browser"}, false},
    };
    for (const auto& c : cases) {
        // Replaces the search for installed programs, so the result does not depend on the machine
        // running the test.
        const auto installed = [&c](const QString& program) { return c.installed.contains(program); };
        EXPECT_EQ(hasBrowserBesidesMimeDefault(QUrl(QString::fromUtf8(c.url)),
                                               QString::fromUtf8(c.browserVariable), installed),
                  c.counted)
            << c.url << " with BROWSER=" << c.browserVariable;
    }
}

} // namespace
