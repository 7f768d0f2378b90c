// Every text colour role of the kit against every background it stands on, in the light and the
// dark appearance: each pair reaches 4.5:1. The table of ratios is printed for people to read.
#include <QApplication>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarinePalette.h"

namespace {

using namespace TessarinePalette;

// The colours are held as functions, so they are looked up when the test calls them, under the
// palette SetUp has applied. The two strings serve only the printed table and the failure message.
struct Pair {
    const char* text;
    const char* background;
    std::function<QColor()> ink;
    std::function<QColor()> under;
};

// The muted panel colour mixed with the canvas, which gives the colour a card shows on the window.
QColor card() {
    return composite(panelMuted(), canvasTop());
}

// Text colours with an alpha show mixed with what they stand on.
std::function<QColor()> on(std::function<QColor()> ink, std::function<QColor()> under) {
    // Both functions are copied into the closure, because the pair keeps it after this call has
    // returned.
    return [ink, under] { return composite(ink(), under()); };
}

QColor link() {
    return QApplication::palette().color(QPalette::Link);
}

QColor visitedLink() {
    return QApplication::palette().color(QPalette::LinkVisited);
}

// A text page (the help's browser, fields).
QColor page() {
    return QApplication::palette().color(QPalette::Base);
}

// Gives 15 fixed pairs and seven more for each of the four brand colours, 43 together.
std::vector<Pair> pairs() {
    const auto canvas = [] { return canvasTop(); };
    const auto plainButton = [] { return composite(withOpacity(primary(), 0.065), canvasTop()); };
    const auto filledButton = [] { return composite(accentMuted(), canvasTop()); };
    // An alpha of 51 is 51/255, a black veil of 20% over the card.
    const auto statusLines = [] { return composite(QColor(0, 0, 0, 51), card()); };
    std::vector<Pair> all = {
        {"primary", "canvas", primary, canvas},
        {"primary", "panel", primary, panel},
        {"primary", "muted card (page tabs, sections)", primary, card},
        {"primary", "plain button", primary, plainButton},
        {"primary", "filled button", primary, filledButton},
        {"secondary", "canvas", on(secondary, canvas), canvas},
        {"secondary", "panel", on(secondary, panel), panel},
        {"secondary", "muted card", on(secondary, card), card},
        {"secondary", "status lines box (MIDI)", on(secondary, statusLines), statusLines},
        {"softText", "muted card", on(softText, card), card},
        {"on accent", "accent (selected tab, chosen segment)", onAccent, accent},
        {"terminal ink", "terminal card", terminalInk, terminalBackground},
        {"link", "canvas (About)", link, canvas},
        {"link", "page (Help)", link, page},
        {"visited link", "page (Help)", visitedLink, page},
    };
    const std::pair<const char*, QColor (*)()> brands[] = {
        {"red", red}, {"green", green}, {"blue", blue}, {"amber", amber}};
    for (const auto& [name, brand] : brands) {
        // The pointer is captured by value: the brands array is gone by the time the test calls
        // these closures.
        const auto ink = [brand] { return textTint(brand()); };
        const auto tint = [brand] { return composite(withOpacity(brand(), 0.08), panel()); };
        const auto box = [brand] { return composite(withOpacity(brand(), 0.12), card()); };
        all.push_back({name, "canvas", ink, canvas});
        all.push_back({name, "panel", ink, panel});
        all.push_back({name, "muted card", ink, card});
        all.push_back({name, "its pill", ink, tint});
        all.push_back({name, "its box", ink, box});
        // A tile on a card inside a card (a drive's TS0 on its row, on the Virtual Disks section).
        const auto innerTile = [brand] {
            // The muted colour goes on twice, once for the outer card and once for the inner one,
            // before the tile's 12% tint.
            return composite(withOpacity(brand(), 0.12), composite(panelMuted(), card()));
        };
        all.push_back({name, "its tile on a card in a card", ink, innerTile});
        all.push_back({name, "plain button", ink, plainButton});
    }
    return all;
}

// The parameter is true for dark. The palette belongs to the whole application, so it is kept
// before the change and put back afterwards; otherwise later tests would run in this one's
// appearance.
class ColourContrast : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        previous_ = QApplication::palette();
        QApplication::setPalette(GetParam() ? darkPalette() : lightPalette());
    }
    void TearDown() override { QApplication::setPalette(previous_); }

  private:
    QPalette previous_;
};

TEST_P(ColourContrast, EveryTextRoleReadsOnEveryBackground) {
    std::printf("%s appearance\n", GetParam() ? "dark" : "light");
    for (const Pair& pair : pairs()) {
        const QColor ink = pair.ink();
        const QColor under = pair.under();
        const double ratio = contrastRatio(ink, under);
        // The byte arrays made by toLatin1 live until the whole printf statement ends, so their
        // constData pointers hold for the call.
        std::printf("  %-13s %s on %-40s %s  %5.2f:1\n", pair.text, ink.name().toLatin1().constData(),
                    pair.background, under.name().toLatin1().constData(), ratio);
        // EXPECT rather than ASSERT lets the loop go on after a failure, so the table is complete
        // and each failing pair is named.
        EXPECT_GE(ratio, textContrast) << pair.text << " on " << pair.background;
    }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, ColourContrast, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

TEST(ColourContrastArithmetic, KnownRatios) {
    // With luminance 1 for white and 0 for black, the ratio is (1 + 0.05) / (0 + 0.05) = 21, the
    // largest there is; equal colours give 1, the smallest.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    // This grey falls just short of 4.5, so a small error in the luminance arithmetic would show
    // here.
    EXPECT_NEAR(contrastRatio(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // Half-transparent black on white shows as middle grey.
    EXPECT_EQ(composite(QColor(0, 0, 0, 128), Qt::white).red(), 127);
}

TEST(ColourContrastArithmetic, ReadableInkKeepsAReadableColourAndDarkensOrLightensOthers) {
    EXPECT_EQ(readableOn(Qt::black, {Qt::white}), QColor(Qt::black));
    // This amber has only about 1.6:1 on the light grey, so it must come back darker.
    const QColor onLight = readableOn(QColor(245, 173, 71), {QColor(236, 236, 236)});
    EXPECT_GE(contrastRatio(onLight, QColor(236, 236, 236)), textContrast);
    EXPECT_LT(onLight.lightness(), QColor(245, 173, 71).lightness());
    // This blue has about 3.1:1 on the dark grey, too little, and here the way to more contrast is
    // a lighter colour.
    const QColor onDark = readableOn(QColor(59, 110, 223), {QColor(40, 40, 42)});
    EXPECT_GE(contrastRatio(onDark, QColor(40, 40, 42)), textContrast);
    EXPECT_GT(onDark.lightness(), QColor(59, 110, 223).lightness());
}

} // namespace
