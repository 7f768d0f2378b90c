#include <gtest/gtest.h>

#include "ui/MainWindow/TessarinePage.h"

TEST(TessarinePage, ListsFivePagesInTabOrderWithTitlesSymbolsAndBadges) {
    const struct {
        const char* title;
        const char* symbol;
        const char* badge;
    } expected[] = {
        {"Virtual Disks", "externaldrive", "TessarineDisks"},
        {"Virtual Windows", "terminal", "TessarineTerminal"},
        {"Printer", "printer", "TessarinePrinter"},
        {"MIDI", "pianokeys", "TessarineMIDI"},
        {"Diagnostics", "waveform.path.ecg", "TessarineDiagnostics"},
    };
    ASSERT_EQ(TessarinePages::all.size(), std::size(expected));
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const TessarinePage page = TessarinePages::all[i];
        EXPECT_EQ(TessarinePages::title(page), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(TessarinePages::symbol(page), QString::fromUtf8(expected[i].symbol));
        EXPECT_EQ(TessarinePages::badge(page), QString::fromUtf8(expected[i].badge));
        EXPECT_EQ(TessarinePages::fromTitle(TessarinePages::title(page)), page);
    }
    EXPECT_FALSE(TessarinePages::fromTitle(QStringLiteral("virtual disks")));
    EXPECT_FALSE(TessarinePages::fromTitle(QString()));
}
