/*
 * Checks how printer output settings are built from stored user defaults: the settings tests pass
 * an in-memory store, empty or filled, with a documents folder to fromUserDefaults and compare the
 * resulting fields. Missing or unusable values fall back to the text format and the folder from
 * defaultFolderPath. The last test covers the store itself, on which the others rely.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "common/InMemoryUserDefaults.h"

using Settings = TessarinePrinterOutputSettings;

TEST(TessarinePrinterOutputSettings, DefaultsWhenNothingIsStored) {
    common::InMemoryUserDefaults defaults;
    Settings settings = Settings::fromUserDefaults(defaults, "");
    // Comparing whole objects ties the defaults of a fresh Settings to the fallbacks for an empty
    // store; the folder is set separately because it depends on the documents argument.
    Settings expected;
    expected.folderPath = Settings::defaultFolderPath("");
    EXPECT_EQ(settings, expected);
    EXPECT_FALSE(settings.saveToFolder);
    EXPECT_FALSE(settings.sendToPrinter);
    EXPECT_EQ(settings.printerName, "");
    EXPECT_EQ(settings.format, Settings::Format::text);
    EXPECT_TRUE(settings.folderPath.ends_with("/Tessarine Printouts"));
    EXPECT_EQ(settings.folderPath.front(), '/');
}

TEST(TessarinePrinterOutputSettings, TheDefaultFolderIsBelowTheDocumentsFolder) {
    common::InMemoryUserDefaults defaults;
    const char* home = std::getenv("HOME");
    // An unset and an empty HOME both give "/Documents", so the expected path stays absolute.
    const std::string homeDocuments = (home && *home ? std::string(home) : std::string()) + "/Documents";
    // A trailing slash on the documents folder must not be doubled in the result.
    const struct {
        const char* documents;
        std::string folder;
    } cases[] = {
        {"/home/ada/Papers", "/home/ada/Papers/Tessarine Printouts"},
        {"/home/ada/Papers/", "/home/ada/Papers/Tessarine Printouts"},
        {"", homeDocuments + "/Tessarine Printouts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Settings::defaultFolderPath(c.documents), c.folder) << c.documents;
        EXPECT_EQ(Settings::fromUserDefaults(defaults, c.documents).folderPath, c.folder) << c.documents;
    }
}

TEST(TessarinePrinterOutputSettings, ReadsTheFiveKeys) {
    common::InMemoryUserDefaults defaults;
    defaults.setBool("printerSaveToFolder", true);
    // The tilde here and the spaces around the printer name must come back as stored, neither
    // expanded nor trimmed.
    defaults.setString("printerFolderPath", "~/Jobs");
    defaults.setBool("printerSendToPrinter", true);
    defaults.setString("printerName", " Office_Laser ");
    defaults.setString("printerFormat", "raw");
    Settings settings = Settings::fromUserDefaults(defaults, "");
    EXPECT_TRUE(settings.saveToFolder);
    EXPECT_EQ(settings.folderPath, "~/Jobs");
    EXPECT_TRUE(settings.sendToPrinter);
    EXPECT_EQ(settings.printerName, " Office_Laser ");
    EXPECT_EQ(settings.format, Settings::Format::raw);
}

TEST(TessarinePrinterOutputSettings, UnknownFormatAndEmptyFolderFallBack) {
    common::InMemoryUserDefaults defaults;
    // Matching is case-sensitive, so "RAW" falls back too.
    for (const char* format : {"RAW", "pdf", "", "text"}) {
        defaults.setString("printerFormat", format);
        EXPECT_EQ(Settings::fromUserDefaults(defaults, "").format, Settings::Format::text) << format;
    }
    defaults.setString("printerFolderPath", "");
    EXPECT_EQ(Settings::fromUserDefaults(defaults, "").folderPath, Settings::defaultFolderPath(""));
}

TEST(InMemoryUserDefaults, ValuesReadBackAcrossTypesAndRemove) {
    common::InMemoryUserDefaults defaults;
    EXPECT_FALSE(defaults.boolValue("k"));
    EXPECT_FALSE(defaults.boolForKey("k"));
    EXPECT_FALSE(defaults.stringForKey("k"));
    // A key holds one value whatever its type: each setter replaces the last, and the readers
    // convert.
    defaults.setBool("k", true);
    EXPECT_EQ(defaults.stringValue("k"), "true");
    defaults.setString("k", "1.3");
    EXPECT_EQ(defaults.doubleValue("k"), 1.3);
    defaults.setDouble("k", 1.45);
    EXPECT_EQ(defaults.stringValue("k"), "1.45");
    defaults.remove("k");
    EXPECT_FALSE(defaults.stringValue("k"));
}
