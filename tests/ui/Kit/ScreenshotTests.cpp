// Pictures of the kit for people to look at (written when TESSARINE_SCREENSHOT_DIR is set).
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DashboardMetricBadge.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/InspectorField.h"
#include "ui/Kit/LEDView.h"
#include "ui/Kit/LabelValueRow.h"
#include "ui/Kit/MetricTile.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/SecondaryCard.h"
#include "ui/Kit/StatusPill.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarineMetricGrid.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarinePaneHeader.h"
#include "ui/Kit/TessarineSymbols.h"

namespace {

// Builds one sample window from the top down, a section at a time, and returns its root with no
// parent, so the caller must own and delete it. The layouts added under stack give their widgets
// to root, which deletes them with itself. Nothing here sets a text scale or a size; the test does
// both afterwards.
QWidget* gallery() {
    auto* root = new QWidget();
    root->setAutoFillBackground(true);
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(
        new TessarinePaneHeader(QStringLiteral("Appearance"), QStringLiteral("paintpalette"),
                                QStringLiteral("Choose how Tessarine looks and how large its text is.")));

    auto* snapshot = new DashboardSection(QString(), QStringLiteral("Runtime Snapshot"),
                                          QStringLiteral("Counters of this session since it connected."));
    auto* grid = new TessarineMetricGrid(145);
    grid->setItems(
        {new MetricTile(QStringLiteral("Sectors Read"), QStringLiteral("12,408"), TessarinePalette::blue()),
         new MetricTile(QStringLiteral("Sectors Written"), QStringLiteral("311"), TessarinePalette::green()),
         new MetricTile(QStringLiteral("Last Error"), QStringLiteral("244"), TessarinePalette::red()),
         new MetricTile(QStringLiteral("Last Opcode"), QStringLiteral("OP_READEX"),
                        TessarinePalette::amber())});
    snapshot->addContent(grid);
    stack->addWidget(snapshot);

    auto* midi = new DashboardSection(QString(), QStringLiteral("MIDI"));
    auto* pills = new QHBoxLayout();
    pills->addWidget(new StatusPill(QStringLiteral("Receiving"), TessarinePalette::green()));
    pills->addWidget(new StatusPill(QStringLiteral("Idle"), TessarinePalette::softText()));
    pills->addWidget(new StatusPill(QStringLiteral("Error"), TessarinePalette::red()));
    pills->addStretch(1);
    // The pills sit in a bare layout rather than in a widget, so they go in through
    // contentLayout(), while the metric grids are widgets and go through addContent(). The lamps
    // below take the same way.
    midi->contentLayout()->addLayout(pills);
    auto* badges = new TessarineMetricGrid(140);
    badges->setItems({new DashboardMetricBadge(QStringLiteral("Output"), QStringLiteral("Built-in Synth")),
                      new DashboardMetricBadge(QStringLiteral("Messages"), QStringLiteral("1,024")),
                      new DashboardMetricBadge(QStringLiteral("Bytes"), QStringLiteral("3,072"))});
    midi->addContent(badges);
    auto* lamps = new QHBoxLayout();
    // Shows a lit green lamp, a lit amber one and an unlit green one, so that on and off can be
    // compared in the same colour. The list's type is deduced, so each entry must be the same kind
    // of pair.
    for (auto [on, colour] :
         {std::pair{true, TessarinePalette::green()}, std::pair{true, TessarinePalette::amber()},
          std::pair{false, TessarinePalette::green()}}) {
        auto* led = new LEDView(on, colour);
        // The fixed size keeps the row from stretching the lamp to the height or the spare width
        // it has.
        led->setFixedSize(8, 8);
        lamps->addWidget(led);
        lamps->addSpacing(8);
    }
    // The stretch of 1 gives the row's spare width to the device line, which keeps the lamps
    // together at the left.
    lamps->addWidget(new LabelValueRow(QStringLiteral("Device"), QStringLiteral("/dev/ttyUSB0")), 1);
    midi->contentLayout()->addLayout(lamps);
    stack->addWidget(midi);

    auto* buttons = new QHBoxLayout();
    auto* plain = new TessarineButton(QStringLiteral("Connect"));
    auto* use = new TessarineButton(QStringLiteral("Use Profile"));
    use->setFill(TessarinePalette::accentMuted());
    auto* reset = new TessarineButton(QStringLiteral("Reset Guest"), QStringLiteral("power"));
    reset->setFill(TessarinePalette::withOpacity(TessarinePalette::red(), 0.15));
    tsControlSize(reset, ControlSize::small);
    auto* remove = new TessarineButton(QStringLiteral("Delete"));
    remove->setRole(ButtonRole::destructive);
    auto* off = new TessarineButton(QStringLiteral("Disabled"));
    off->setEnabled(false);
    // The order of this list is the order on screen: plain, filled, small with a tinted fill,
    // destructive, disabled.
    for (QWidget* b : {static_cast<QWidget*>(plain), static_cast<QWidget*>(use), static_cast<QWidget*>(reset),
                       static_cast<QWidget*>(remove), static_cast<QWidget*>(off)}) {
        buttons->addWidget(b);
    }
    buttons->addWidget(new SecondaryAction(QStringLiteral("Eject"), QStringLiteral("eject")));
    buttons->addStretch(1);
    stack->addLayout(buttons);

    auto* fields = new QHBoxLayout();
    fields->addWidget(new InspectorField(
        QStringLiteral("Serial port"),
        new TessarineMenuPicker(QStringLiteral("Serial port"),
                                {{QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ttyUSB0")}},
                                QStringLiteral("/dev/ttyUSB0"))));
    // This picker has no options at all, so its value 0 matches none, and the picture shows how an
    // empty choice looks beside the filled one.
    fields->addWidget(new InspectorField(QStringLiteral("Baud rate"),
                                         new TessarineMenuPicker(QStringLiteral("Baud rate"), {}, 0)));
    stack->addLayout(fields);

    auto* lower = new QHBoxLayout();
    lower->addWidget(new TessarineEmptyState(QStringLiteral("printer"), QStringLiteral("No print jobs yet"),
                                             QStringLiteral("Jobs the guest prints appear here.")));
    auto* card = new SecondaryCard();
    card->addContent(new QLabel(QStringLiteral("A secondary card holds plain content.")));
    card->addContent(new SecondaryAction(QStringLiteral("Locate…"), QStringLiteral("app.badge")));
    lower->addWidget(card);
    stack->addLayout(lower);
    return root;
}

// Takes three pictures: the gallery in the light and the dark palette at normal text size, then
// once more with larger text in the palette the test began with. Each gallery is built anew for
// its picture.
TEST(KitScreenshots, GalleryInLightAndDark) {
    // The palette belongs to the whole application, so it is kept here and put back after the
    // loop; otherwise later tests in the same process would run with the dark one.
    const QPalette previous = QApplication::palette();
    for (auto [palette, name] :
         {std::pair{lightPalette(), "kit-gallery-light"}, std::pair{darkPalette(), "kit-gallery-dark"}}) {
        QApplication::setPalette(palette);
        // Built only after the palette is set, since the gallery asks for its colours while it is
        // being made. The pointer deletes the parentless root at the end of each pass.
        std::unique_ptr<QWidget> root(gallery());
        // The width is chosen and the height follows from it, so wrapped text gets the room it
        // needs. QWidget::heightForWidth() gives -1 when nothing in the layout has a height that
        // depends on its width, so the gallery must keep at least one such part.
        viewTest::present(root.get(), QSize(660, root->heightForWidth(660)));
        viewTest::screenshot(root.get(), QString::fromLatin1(name));
        viewTest::expectDrawn(root.get());
    }
    // Restored before the scaled gallery is made, so that one is built and drawn in the original
    // palette.
    QApplication::setPalette(previous);
    std::unique_ptr<QWidget> scaled(gallery());
    // The scale must be set before the height is asked for below, or the window would get the
    // height of the normal text and the larger text would not fit.
    setTextScale(scaled.get(), 1.45);
    viewTest::present(scaled.get(), QSize(760, scaled->heightForWidth(760)));
    viewTest::screenshot(scaled.get(), QStringLiteral("kit-gallery-145"));
    viewTest::expectDrawn(scaled.get());
}

// Lays out every picture the symbol table names on one sheet, each beside its name, and checks on
// the way that none is blank.
TEST(KitScreenshots, EverySymbol) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    const QStringList names = TessarineSymbols::pictureNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* image = new QLabel();
        const QPixmap symbol = TessarineSymbols::pixmap(names[i], 20, TessarinePalette::primary());
        // Every symbol draws something: a pixmap with at least one pixel that is not transparent.
        const QImage drawn = symbol.toImage();
        // Both loops stop at the first pixel with any ink. An empty pixmap gives an image without
        // rows, so the flag stays false and the check fails for it too.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y) {
            for (int x = 0; x < drawn.width() && !inked; ++x) {
                inked = qAlpha(drawn.pixel(x, y)) > 0;
            }
        }
        // A failure here does not end the test, so the sheet is still finished and the blank
        // symbol can be seen in its place.
        EXPECT_TRUE(inked) << names[i].toStdString();
        image->setPixmap(symbol);
        auto* label = new QLabel(names[i]);
        QFont small = label->font();
        small.setPixelSize(10);
        label->setFont(small);
        // Four symbols to a row, each taking two columns, the picture in the even one and the name
        // in the odd one. Symbol 6 goes to row 1, columns 4 and 5.
        grid->addWidget(image, i / 4, (i % 4) * 2);
        grid->addWidget(label, i / 4, (i % 4) * 2 + 1);
    }
    viewTest::present(&sheet);
    viewTest::screenshot(&sheet, QStringLiteral("kit-symbols"));
    viewTest::expectDrawn(&sheet);
}

} // namespace
