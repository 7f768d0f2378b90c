#include <gtest/gtest.h>

#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "common/InMemoryUserDefaults.h"

using Settings = TessarinePrinterOutputSettings;

TEST(TessarinePrinterOutputSettings, DefaultsWhenNothingIsStored) {
    common::InMemoryUserDefaults defaults;
    Settings settings = Settings::fromUserDefaults(defaults);
    EXPECT_EQ(settings, Settings());
    EXPECT_FALSE(settings.saveToFolder);
    EXPECT_FALSE(settings.sendToPrinter);
    EXPECT_EQ(settings.printerName, "");
    EXPECT_EQ(settings.format, Settings::Format::text);
    EXPECT_EQ(settings.folderPath, Settings::defaultFolderPath());
    EXPECT_TRUE(settings.folderPath.ends_with("/Tessarine Printouts"));
    EXPECT_EQ(settings.folderPath.front(), '/');
}

TEST(TessarinePrinterOutputSettings, ReadsTheFiveKeys) {
    common::InMemoryUserDefaults defaults;
    defaults.setBool("printerSaveToFolder", true);
    defaults.setString("printerFolderPath", "~/Jobs");
    defaults.setBool("printerSendToPrinter", true);
    defaults.setString("printerName", " Office_Laser ");
    defaults.setString("printerFormat", "raw");
    Settings settings = Settings::fromUserDefaults(defaults);
    EXPECT_TRUE(settings.saveToFolder);
    EXPECT_EQ(settings.folderPath, "~/Jobs");
    EXPECT_TRUE(settings.sendToPrinter);
    EXPECT_EQ(settings.printerName, " Office_Laser ");
    EXPECT_EQ(settings.format, Settings::Format::raw);
}

TEST(TessarinePrinterOutputSettings, UnknownFormatAndEmptyFolderFallBack) {
    common::InMemoryUserDefaults defaults;
    for (const char* format : {"RAW", "pdf", "", "text"}) {
        defaults.setString("printerFormat", format);
        EXPECT_EQ(Settings::fromUserDefaults(defaults).format, Settings::Format::text) << format;
    }
    defaults.setString("printerFolderPath", "");
    EXPECT_EQ(Settings::fromUserDefaults(defaults).folderPath, Settings::defaultFolderPath());
}

TEST(TessarinePrinterOutputSettings, CurrentReadsTheStandardStoreAtEachCall) {
    auto store = std::make_shared<common::InMemoryUserDefaults>();
    common::UserDefaultsStore::setStandard(store);
    EXPECT_FALSE(Settings::current().saveToFolder);
    store->setBool("printerSaveToFolder", true);
    EXPECT_TRUE(Settings::current().saveToFolder);
    common::UserDefaultsStore::setStandard(nullptr);
    EXPECT_FALSE(Settings::current().saveToFolder);
}

TEST(InMemoryUserDefaults, ValuesReadBackAcrossTypesAndRemove) {
    common::InMemoryUserDefaults defaults;
    EXPECT_FALSE(defaults.boolValue("k"));
    EXPECT_FALSE(defaults.boolForKey("k"));
    EXPECT_FALSE(defaults.stringForKey("k"));
    defaults.setBool("k", true);
    EXPECT_EQ(defaults.stringValue("k"), "true");
    defaults.setString("k", "1.3");
    EXPECT_EQ(defaults.doubleValue("k"), 1.3);
    defaults.setDouble("k", 1.45);
    EXPECT_EQ(defaults.stringValue("k"), "1.45");
    defaults.remove("k");
    EXPECT_FALSE(defaults.stringValue("k"));
}
