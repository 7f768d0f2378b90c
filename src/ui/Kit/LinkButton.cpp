/*
 * Makes a push button that paints itself as a link and can wrap its text. Size hints, height for
 * width and painting all go through a ButtonLabel built afresh from the current font and text, so
 * measuring and drawing agree. The colour travels through the button's palette: the factory
 * function writes it there, and paintEvent reads it for both text and symbol.
 */
#include "ui/Kit/LinkButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ButtonLabel.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"

namespace {

constexpr int sidePadding = 2;

// A flat button drawn as a link: its symbol and text in the link colour (the palette's button text),
// the text broken into lines when the button is narrower than it.
class LinkButton final : public QPushButton {
  public:
    LinkButton(const QString& text, QString symbol, QWidget* parent)
        : QPushButton(text, parent), symbol_(std::move(symbol)) {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // Maximum lets a layout make the button narrower than its one-line hint but not wider;
        // height for width then gives the wrapped text the extra lines it needs.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override {
        const ButtonLabel shown = label();
        return {shown.oneLineWidth() + 2 * sidePadding, shown.lineHeight()};
    }
    QSize minimumSizeHint() const override {
        const ButtonLabel shown = label();
        return {shown.narrowestWidth() + 2 * sidePadding, shown.lineHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    // The padding comes off first, as in paintEvent: a width of 100 leaves 96 for the text.
    int heightForWidth(int width) const override { return label().heightAt(width - 2 * sidePadding); }

  protected:
    bool event(QEvent* event) override {
        // The hints are computed from the font, so the layout has to be told to ask for them
        // again.
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
        }
        return QPushButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) {
            painter.setOpacity(0.4);
        }
        const QColor ink = palette().color(QPalette::ButtonText);
        const ButtonLabel shown = label();
        // The symbol is as tall as a text line, so it grows with the font, and is rendered for the
        // screen's pixel ratio.
        const QPixmap symbol = symbol_.isEmpty() ? QPixmap()
                                                 : TessarineSymbols::pixmap(symbol_, shown.lineHeight(), ink,
                                                                            devicePixelRatioF());
        shown.paint(painter, rect().adjusted(sidePadding, 0, -sidePadding, 0), symbol, ink, Qt::AlignLeft);
        if (hasFocus()) {
            QPainterPath ring;
            ring.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
            painter.strokePath(ring, QPen(TessarinePalette::withOpacity(TessarinePalette::blue(), 0.6), 2));
        }
    }

  private:
    // Qt button text writes a literal ampersand as two; this button paints its own text, so "Save
    // && Quit" has to be turned into "Save & Quit" here.
    ButtonLabel label() const {
        return ButtonLabel(font(), QString(text()).replace(QLatin1String("&&"), QLatin1String("&")),
                           !symbol_.isEmpty());
    }

    QString symbol_;
};

} // namespace

QPushButton* makeLinkButton(const QString& text, const QString& symbol, TextRole role, QWidget* parent) {
    auto* button = new LinkButton(text, symbol, parent);
    setTextRole(button, role);
    // The button and the symbol's name are captured by value because the function outlives this
    // call. It computes the blue again on each run, so the colour is not frozen at creation.
    const auto tint = [button, symbol] {
        const QColor ink = TessarinePalette::textTint(TessarinePalette::blue());
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, ink);
        button->setPalette(palette);
        if (!symbol.isEmpty()) {
            // Drawn by the button itself; the icon stands for it where the symbol is looked for.
            button->setIcon(TessarineSymbols::icon(symbol, ink));
        }
        button->update();
    };
    // Run once now, since the button needs its colour before any change of appearance.
    tint();
    followAppearance(button, tint);
    return button;
}
