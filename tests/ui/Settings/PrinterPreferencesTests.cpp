// The Printer pane of the Settings window: the printers it offers, the output folder it chooses or
// shows, and the job format, all kept in the user defaults.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include "Drivers/UserDefaults.h"
#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Settings/TessarinePrinterPreferences.h"

// The stored printer is missing from the list the system gives, which is what happens when a queue
// is removed. The pane must keep showing it and not fall back silently to another printer.
TEST(PrinterPreferences, StoredPrinterNoLongerListedFolderChoiceAndFormat) {
    auto defaults = UserDefaults::inMemory();
    defaults->setValue("printerName", "Old_Queue");
    std::atomic<int> listings = 0;
    FakeViewContext prompts(defaults);
    TessarinePrinterPreferences pane(prompts, "", [&listings] {
        ++listings;
        return QStringList{"Office_Laser", "Lab"};
    });
    // The spy is connected before the pane is shown, so the signal is counted however soon the
    // list arrives.
    QSignalSpy loaded(&pane, &TessarinePrinterPreferences::printersLoaded);
    viewTest::present(&pane, QSize(620, 520));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() > 0; }, 15000));
    auto* picker = viewTest::find<TessarineMenuPicker>(&pane, settingsId::printerName);
    QStringList labels;
    for (const MenuPickerOption& option : picker->options()) {
        labels << option.label;
    }
    // The default entry comes first, then the stored printer that is no longer listed, then the
    // listed ones in their own order. Underscores are shown as spaces.
    EXPECT_EQ(labels, QStringList({"Default printer", "Old Queue", "Office Laser", "Lab"}));
    EXPECT_EQ(picker->currentLabel(), "Old Queue");
    picker->choose(2);
    // Index 2 is "Office Laser" in the list above. What is stored is the queue's real name with
    // its underscore, not the label.
    EXPECT_EQ(defaults->value("printerName").toString(), "Office_Laser");

    // The answers are taken in order, one for each click. The first click must leave the settings
    // as they were; the second stores /srv/jobs.
    prompts->fileAnswers << ""
                         << "/srv/jobs";
    auto* save = viewTest::find<QCheckBox>(&pane, settingsId::saveToFolder);
    QTest::mouseClick(viewTest::find<QPushButton>(&pane, settingsId::chooseFolder), Qt::LeftButton);
    // Asks for the key itself, as an empty value written under it would also be a change.
    EXPECT_FALSE(defaults->contains("printerFolderPath"));
    EXPECT_FALSE(save->isChecked());
    QTest::mouseClick(viewTest::find<QPushButton>(&pane, settingsId::chooseFolder), Qt::LeftButton);
    EXPECT_EQ(defaults->value("printerFolderPath").toString(), "/srv/jobs");
    // Choosing a folder also turns on saving to it, without a click on the box.
    EXPECT_TRUE(save->isChecked());
    EXPECT_EQ(viewTest::find<QLabel>(&pane, settingsId::folderPath)->text(), "/srv/jobs");

    auto* text = viewTest::find<TessarineButton>(&pane, settingsId::formatText);
    auto* raw = viewTest::find<TessarineButton>(&pane, settingsId::formatRaw);
    // The fill marks the chosen format. Nothing is stored yet, so text is the default.
    EXPECT_TRUE(text->fill().has_value());
    EXPECT_FALSE(raw->fill().has_value());
    QTest::mouseClick(raw, Qt::LeftButton);
    EXPECT_EQ(defaults->value("printerFormat").toString(), "raw");
    EXPECT_TRUE(raw->fill().has_value());
    EXPECT_FALSE(text->fill().has_value());
    viewTest::screenshot(&pane, "printer-preferences");
}

TEST(PrinterPreferences, ShowCreatesTheFolderFirst) {
    QTemporaryDir home;
    // None of the three levels exists yet, so the whole path has to be created and not just its
    // last folder. The temporary directory removes it all at the end.
    const QString folder = home.filePath("a/b/Printouts");
    auto defaults = UserDefaults::inMemory();
    defaults->setValue("printerFolderPath", folder);
    FakeViewContext prompts(defaults);
    TessarinePrinterPreferences pane(prompts, "", [] { return QStringList{}; });
    QTest::mouseClick(viewTest::find<QPushButton>(&pane, settingsId::showFolder), Qt::LeftButton);
    EXPECT_TRUE(QDir(folder).exists());
    // One click opens one location; the assertion also guards the index below.
    ASSERT_EQ(prompts->openedUrls.size(), 1);
    EXPECT_EQ(prompts->openedUrls[0].toLocalFile(), folder);
}

// The printer picker's frame grows with the text size, also when the size changes while the pane is
// open.
TEST(PrinterPreferences, ThePrinterPickerWidensWithTheTextSize) {
    auto defaults = UserDefaults::inMemory();
    FakeViewContext prompts(defaults);
    QWidget window;
    // The window owns the pane. The scale is set on the window, so the pane has to pick it up from
    // its parent.
    auto* pane = new TessarinePrinterPreferences(
        prompts, "", [] { return QStringList{"Office_Laser"}; }, &window);
    viewTest::present(&window, QSize(620, 520));
    auto* picker = viewTest::find<TessarineMenuPicker>(pane, settingsId::printerName);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maximumWidth(), 300);
    setTextScale(&window, 1.8);
    // 300 times 1.8 is 540. The step back to 300 below shows that the width is worked out from the
    // base each time: scaling the current width by 1.0 would leave it at 540.
    EXPECT_EQ(picker->maximumWidth(), 540);
    setTextScale(&window, 1.0);
    EXPECT_EQ(picker->maximumWidth(), 300);
}
