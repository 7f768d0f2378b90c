/*
 * Checks the settings at two levels: the settingsPresenter functions that turn plain values into
 * picker rows, and a built settings window driven through its tabs and pickers. Window tests share
 * one in-memory store with the window they make, so a value can be followed from the store to a
 * picker and, after a choice, back again. MIDI outputs are announced by a signal, so a test that
 * needs them attaches its spy before it turns to the MIDI tab and waits before it reads the rows.
 */
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "Drivers/UserDefaults.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarinePaneHeader.h"
#include "ui/Settings/GeneralSettingsPane.h"
#include "ui/Settings/MIDISettingsPane.h"
#include "ui/Settings/SettingsPresenter.h"
#include "ui/Settings/TessarineSettingsView.h"

namespace {

// Keeps the row order and any duplicates, so one list comparison checks texts, order and number of
// rows together.
QStringList labels(const QList<MenuPickerOption>& rows) {
    QStringList result;
    for (const MenuPickerOption& row : rows) {
        result << row.label;
    }
    return result;
}

TEST(SettingsPresenter, TextSizeRowsAreTheStepsInPercent) {
    EXPECT_EQ(labels(settingsPresenter::textSizeRows()),
              (QStringList{"100%", "115%", "130%", "145%", "160%", "180%"}));
    // A stored scale need not be one of the steps. 1.2 lies 0.05 from 1.15 and 0.10 from 1.30, so
    // it shows 115%; 5 and 0 lie outside the range and show its ends, 180% and 100%.
    const struct {
        double stored;
        const char* shown;
    } cases[] = {{1.2, "115%"}, {1.0, "100%"}, {5, "180%"}, {0, "100%"}, {1.45, "145%"}};
    for (const auto& c : cases) {
        EXPECT_EQ(menuPickerLabel(settingsPresenter::textSizeRows(),
                                  settingsPresenter::textSizeSelection(c.stored)),
                  QLatin1String(c.shown))
            << c.stored;
    }
}

// An empty stored name adds no row and a listed one is not repeated; only a name missing from the
// list is added, ahead of the others.
TEST(SettingsPresenter, PrinterChoicesKeepAStoredPrinterNoLongerListed) {
    EXPECT_EQ(settingsPresenter::printerChoices("", {"A", "B"}), QStringList({"A", "B"}));
    EXPECT_EQ(settingsPresenter::printerChoices("B", {"A", "B"}), QStringList({"A", "B"}));
    EXPECT_EQ(settingsPresenter::printerChoices("Old_Queue", {"A"}), QStringList({"Old_Queue", "A"}));
}

TEST(SettingsPresenter, MIDIOutputRowsListDistinctSortedNamesAndAnUnavailableSavedOne) {
    // Duplicates collapse only when they match exactly. Upper case sorts before lower case, so "A"
    // and "a" stay two names and "a" comes after "Z".
    EXPECT_EQ(settingsPresenter::distinctSortedNames({"Z", "A", "Z", "a", "B"}),
              (QStringList{"A", "B", "Z", "a"}));
    // "Automatic" leads even when there are no outputs. A saved name gets its own last row, marked
    // unavailable, only when it is neither empty nor among the names.
    const struct {
        QStringList names;
        const char* saved;
        QStringList rows;
    } cases[] = {
        {{"A", "Z"}, "", {"Automatic", "A", "Z"}},
        {{"A", "Z"}, "Z", {"Automatic", "A", "Z"}},
        {{"A", "Z"}, "Studio", {"Automatic", "A", "Z", "Studio (unavailable)"}},
        {{}, "", {"Automatic"}},
        {{}, "Studio", {"Automatic", "Studio (unavailable)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(labels(settingsPresenter::midiOutputRows(c.names, QString::fromLatin1(c.saved))), c.rows)
            << c.saved;
    }
}

// Tests fill the store before they call make(), so that the window opens on those values.
class SettingsWindow : public ::testing::Test {
  protected:
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();

    std::unique_ptr<TessarineSettingsView> make() {
        // No pane factories are given, and the output names come unsorted with a duplicate, so the
        // window has to sort and thin them itself.
        return std::make_unique<TessarineSettingsView>(defaults, SettingsPanes{}, [] {
            return QStringList{"Z", "A", "Z"};
        });
    }
};

TEST_F(SettingsWindow, MIDIPickerListsOutputsKeepsAGoneSavedOneAndAutomaticStoresEmpty) {
    defaults->setMIDIPreferredOutputName(QStringLiteral("Studio Synth"));
    auto window = make();
    auto* pane = window->findChild<MIDISettingsPane*>();
    ASSERT_NE(pane, nullptr);
    // Attached before the tab is chosen, so that a load finishing while the window is being shown
    // is still counted.
    QSignalSpy loaded(pane, &MIDISettingsPane::outputsLoaded);
    window->tabs()->setCurrentIndex(3);
    viewTest::present(window.get());
    // wait() notices only signals that arrive after it starts, so the count is looked at first.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    TessarineMenuPicker* picker = pane->outputPicker();
    EXPECT_EQ(labels(picker->options()), (QStringList{"Automatic", "A", "Z", "Studio Synth (unavailable)"}));
    EXPECT_EQ(picker->currentLabel(), QStringLiteral("Studio Synth (unavailable)"));
    // Row 3 is the unavailable name: it is checked like any other selection.
    EXPECT_TRUE(picker->pickerMenu()->actions()[3]->isChecked());

    // Choosing "Automatic" stores an empty name. The old name is then no longer saved, so its
    // unavailable row goes and three rows remain.
    picker->pickerMenu()->actions()[0]->trigger();
    EXPECT_EQ(defaults->value(UserDefaults::midiPreferredOutputNameKey), QVariant(QString()));
    EXPECT_EQ(labels(picker->options()), (QStringList{"Automatic", "A", "Z"}));
    EXPECT_EQ(picker->currentLabel(), QStringLiteral("Automatic"));
    // Position 2 in the shortened list Automatic, A, Z.
    picker->choose(2);
    EXPECT_EQ(defaults->midiPreferredOutputName(), QStringLiteral("Z"));
}

TEST_F(SettingsWindow, GeneralPickersFollowTheStoredValuesAndWriteThem) {
    defaults->setUITextScale(1.2);
    // An appearance with no match is read as light, and its picker shows "None".
    defaults->setAppearance(QStringLiteral("sepia"));
    auto window = make();
    auto* general = window->findChild<GeneralSettingsPane*>();
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->textSizePicker()->currentLabel(), QStringLiteral("115%"));
    // The window uses the step the picker shows, 1.15, not the stored 1.2.
    EXPECT_DOUBLE_EQ(textScale(window.get()), 1.15);
    EXPECT_EQ(appearanceFromSetting(defaults->appearance()), Appearance::light);
    EXPECT_EQ(general->appearancePicker()->currentLabel(), QStringLiteral("None"));
    // A base of 17 pixels fits both sizes checked here: 17 × 1.15 = 19.55 gives 20, and 17 × 1.6 =
    // 27.2 gives 27.
    EXPECT_EQ(general->header()->titleLabel()->font().pixelSize(), 20);

    // A text-size command elsewhere shows at once in the picker and the window's text.
    defaults->setUITextScale(1.6);
    EXPECT_EQ(general->textSizePicker()->currentLabel(), QStringLiteral("160%"));
    EXPECT_EQ(general->header()->titleLabel()->font().pixelSize(), 27);

    general->textSizePicker()->choose(0);
    EXPECT_DOUBLE_EQ(defaults->uiTextScale(), 1.0);
    general->appearancePicker()->choose(2);
    EXPECT_EQ(defaults->appearance(), QStringLiteral("dark"));
}

TEST_F(SettingsWindow, HasFourTabsInOrderAndTakesOtherAreasPanes) {
    auto window = make();
    QStringList tabs;
    for (int i = 0; i < window->tabs()->count(); ++i) {
        tabs << window->tabs()->tabText(i);
    }
    // Qt reads a single ampersand in a tab's text as a shortcut mark, so the doubled one is what
    // shows as one "&".
    EXPECT_EQ(tabs, (QStringList{"General", "Updates && Privacy", "Printer", "MIDI"}));
    for (int i = 0; i < window->tabs()->count(); ++i) {
        EXPECT_FALSE(window->tabs()->tabIcon(i).isNull()) << "tab " << i << " has its symbol from the start";
    }
    EXPECT_EQ(window->tabs()->currentIndex(), 0);
    EXPECT_EQ(window->size(), QSize(660, 460));

    // Both factories run while the window is constructed, before any tab is chosen or the window
    // is shown.
    int made = 0;
    SettingsPanes panes{[&] {
                            ++made;
                            auto* pane = new QLabel(QStringLiteral("updates pane"));
                            pane->setObjectName(QStringLiteral("updates-pane"));
                            return static_cast<QWidget*>(pane);
                        },
                        [&] {
                            ++made;
                            auto* pane = new QLabel(QStringLiteral("printer pane"));
                            pane->setObjectName(QStringLiteral("printer-pane"));
                            return static_cast<QWidget*>(pane);
                        }};
    TessarineSettingsView withPanes(defaults, panes, [] { return QStringList{}; });
    EXPECT_EQ(made, 2);
    EXPECT_EQ(withPanes.tabs()->widget(1)->objectName(), QStringLiteral("updates-pane"));
    // findChild searches descendants only: the printer pane sits inside its tab's page, while the
    // updates pane is the page itself.
    EXPECT_NE(withPanes.tabs()->widget(2)->findChild<QLabel*>(QStringLiteral("printer-pane")), nullptr);
}

// Scroll bars show only when a pane is taller than the window: the short panes have none.
TEST_F(SettingsWindow, ShortPanesShowNoScrollBar) {
    auto window = make();
    viewTest::present(window.get());
    for (int index : {0, 3}) {
        window->tabs()->setCurrentIndex(index);
        // The scroll bar's visibility means something only after the newly chosen page has been
        // laid out.
        viewTest::settle();
        auto* scroll = window->tabs()->widget(index)->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr) << "tab " << index;
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "tab " << index;
    }
}

TEST_F(SettingsWindow, Screenshots) {
    defaults->setMIDIPreferredOutputName(QStringLiteral("Studio Synth"));
    auto window = make();
    viewTest::present(window.get());
    viewTest::screenshot(window.get(), QStringLiteral("settings-general"));
    auto* pane = window->findChild<MIDISettingsPane*>();
    QSignalSpy loaded(pane, &MIDISettingsPane::outputsLoaded);
    window->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(10000));
    viewTest::screenshot(window.get(), QStringLiteral("settings-midi"));
    window->tabs()->setCurrentIndex(2);
    viewTest::screenshot(window.get(), QStringLiteral("settings-printer-placeholder"));

    // The palette belongs to the whole application, so it is put back for later tests. The
    // assertion that can end this test early comes before the change.
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(darkPalette());
    defaults->setUITextScale(1.3);
    window->tabs()->setCurrentIndex(0);
    viewTest::screenshot(window.get(), QStringLiteral("settings-general-dark-130"));
    QApplication::setPalette(previous);
}

} // namespace
