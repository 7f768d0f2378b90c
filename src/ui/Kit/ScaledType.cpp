/*
 * Keeps each widget's unscaled sizes as dynamic properties on the widget and derives its font and
 * control height from them. Because every result starts from the base, repeated scale changes do
 * not pile up rounding. Setting a scale walks the existing widgets and applies it to each one; a
 * shared event filter does the same for a registered widget that is reparented or shown later. The
 * scale itself is looked up through the parents each time, with the application's scale as the
 * fallback.
 */
#include "ui/Kit/ScaledType.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// An absent property means that the widget was never given that setting; the functions below test
// for this with isValid().
constexpr const char* scaleProperty = "tessarineTextScale";
constexpr const char* fontSizeProperty = "tessarineFontSize";
constexpr const char* fontWeightProperty = "tessarineFontWeight";
constexpr const char* fontDesignProperty = "tessarineFontDesign";
constexpr const char* fontFixedProperty = "tessarineFontFixed";
constexpr const char* controlBaseProperty = "tessarineControlSize";
constexpr const char* symbolSideProperty = "tessarineSymbolSide";

// The scale of windows that set none of their own; main thread only.
double applicationScale = 1.0;

// Re-applies a widget's scaled font and control size when it may have moved into another tree.
class ScaleFollower : public QObject {
  public:
    using QObject::QObject;
    // One filter serves all widgets, as it keeps no state of its own. It is never deleted, so it
    // stays valid for any widget that still refers to it.
    static ScaleFollower* shared() {
        static ScaleFollower* follower = new ScaleFollower();
        return follower;
    }
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Does nothing for a widget without a base size. A fixed font is built at scale 1.0, while a
// following one of size 13 at scale 1.3 becomes round(16.9) = 17 pixels.
void applyScaledFont(QWidget* widget, double scale) {
    const QVariant size = widget->property(fontSizeProperty);
    if (!size.isValid()) {
        return;
    }
    const auto weight = static_cast<QFont::Weight>(widget->property(fontWeightProperty).toInt());
    const auto design = static_cast<FontDesign>(widget->property(fontDesignProperty).toInt());
    const bool fixed = widget->property(fontFixedProperty).toBool();
    const QFont font = scaledFont(size.toDouble(), weight, design, fixed ? 1.0 : scale);
    // Setting only a different font spares the widget needless font change events when it is
    // merely shown again.
    if (widget->font() != font) {
        widget->setFont(font);
    }
}

// A regular control at scale 1.3 becomes large: at least 30 pixels high, with 15-pixel text unless
// it has a base font size of its own.
void applyControlSize(QWidget* widget, double scale) {
    const QVariant base = widget->property(controlBaseProperty);
    if (!base.isValid()) {
        return;
    }
    const ControlSize size = scaledControlSize(static_cast<ControlSize>(base.toInt()), scale);
    // Widgets with a scaled font of their own keep it; the control size then only sets the height.
    const ControlMetrics metrics = controlMetrics(size);
    if (!widget->property(fontSizeProperty).isValid()) {
        QFont font = widget->font();
        font.setPixelSize(metrics.fontPixelSize);
        widget->setFont(font);
    }
    widget->setMinimumHeight(metrics.minimumHeight);
    widget->updateGeometry();
}

void applyScale(QWidget* widget, double scale) {
    applyScaledFont(widget, scale);
    applyControlSize(widget, scale);
    // Told last, so that textScaleChanged() finds the new font and minimum height already in
    // place.
    if (auto* aware = dynamic_cast<TextScaleAware*>(widget)) {
        aware->textScaleChanged(scale);
    }
}

// However often a widget is registered, it holds the shared filter once.
void follow(QWidget* widget) {
    widget->removeEventFilter(ScaleFollower::shared());
    widget->installEventFilter(ScaleFollower::shared());
}

bool ScaleFollower::eventFilter(QObject* watched, QEvent* event) {
    // A widget can join a scaled tree through any of its ancestors: it is checked again when it shows.
    const bool moved = event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
    if (moved && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        applyScale(widget, textScale(widget));
    }
    // The event is only observed; returning true would keep it from the widget.
    return false;
}

} // namespace

int scaledPointSize(double size, double scale) {
    return static_cast<int>(std::round(size * scale));
}

QFont scaledFont(double size, QFont::Weight weight, FontDesign design, double scale) {
    QFont font = design == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                  : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (design == FontDesign::serif) {
        font.setFamily(QStringLiteral("Serif"));
        font.setStyleHint(QFont::Serif);
    }
    // Qt does not accept a pixel size of zero or less, so tiny results are raised to 1.
    font.setPixelSize(std::max(1, scaledPointSize(size, scale)));
    font.setWeight(weight);
    return font;
}

ControlSize scaledControlSize(ControlSize base, double scale) {
    // Relies on the enumeration running from smallest to largest. Regular (2) at 1.6 gives 4,
    // extra large; large (3) would give 5 and is capped at 4.
    const int raise = scale >= 1.6 ? 2 : (scale >= 1.3 ? 1 : 0);
    const int position = std::min(static_cast<int>(base) + raise, static_cast<int>(ControlSize::extraLarge));
    return static_cast<ControlSize>(position);
}

ControlMetrics controlMetrics(ControlSize size) {
    switch (size) {
    case ControlSize::mini:
        return {9, 16};
    case ControlSize::small:
        return {11, 20};
    case ControlSize::regular:
        return {13, 24};
    case ControlSize::large:
        return {15, 30};
    case ControlSize::extraLarge:
        return {17, 36};
    }
    // Reached only by a value outside the enumeration, which gets the regular metrics.
    return {13, 24};
}

double textScale(const QWidget* widget) {
    // A dialog's parent counts too, so a dialog without its own scale takes that of the window it
    // belongs to.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant scale = w->property(scaleProperty);
        if (scale.isValid()) {
            return scale.toDouble();
        }
    }
    return applicationScale;
}

void setApplicationTextScale(double scale) {
    if (scale == applicationScale) {
        return;
    }
    // Stored before the walk, because textScale() reads it. Each widget is asked for its own
    // scale, so trees with one of their own keep it. A dialog with a parent may be visited twice,
    // which gives the same result.
    applicationScale = scale;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        applyScale(window, textScale(window));
        for (QWidget* child : window->findChildren<QWidget*>()) {
            applyScale(child, textScale(child));
        }
    }
}

double applicationTextScale() {
    return applicationScale;
}

void setTextScale(QWidget* root, double scale) {
    root->setProperty(scaleProperty, scale);
    const double effective = textScale(root);
    applyScale(root, effective);
    for (QWidget* child : root->findChildren<QWidget*>()) {
        // Looked up per child instead of passing the root's scale down, so a subtree with its own
        // scale is left at it.
        applyScale(child, textScale(child));
    }
}

namespace {

void giveFont(QWidget* widget, double size, QFont::Weight weight, FontDesign design, bool fixed) {
    widget->setProperty(fontSizeProperty, size);
    widget->setProperty(fontFixedProperty, fixed);
    widget->setProperty(fontWeightProperty, static_cast<int>(weight));
    widget->setProperty(fontDesignProperty, static_cast<int>(design));
    // The properties above have to be written first, since applyScaledFont reads all four.
    applyScaledFont(widget, textScale(widget));
    follow(widget);
}

} // namespace

void tsFont(QWidget* widget, double size, QFont::Weight weight, FontDesign design) {
    giveFont(widget, size, weight, design, false);
}

void fixedFont(QWidget* widget, double size, QFont::Weight weight, FontDesign design) {
    giveFont(widget, size, weight, design, true);
}

bool hasFixedFont(const QWidget* widget) {
    return widget->property(fontFixedProperty).toBool();
}

void tsControlSize(QWidget* widget, ControlSize base) {
    widget->setProperty(controlBaseProperty, static_cast<int>(base));
    const double scale = textScale(widget);
    applyControlSize(widget, scale);
    // Applies only the control size and this call, and leaves out the scaled font, whose inputs
    // have not changed.
    if (auto* aware = dynamic_cast<TextScaleAware*>(widget)) {
        aware->textScaleChanged(scale);
    }
    follow(widget);
}

void followTextScale(QWidget* widget) {
    applyScale(widget, textScale(widget));
    follow(widget);
}

std::optional<double> scaledBaseSize(const QWidget* widget) {
    const QVariant size = widget->property(fontSizeProperty);
    return size.isValid() && !hasFixedFont(widget) ? std::optional<double>(size.toDouble()) : std::nullopt;
}

std::optional<ControlSize> baseControlSize(const QWidget* widget) {
    const QVariant base = widget->property(controlBaseProperty);
    return base.isValid() ? std::optional<ControlSize>(static_cast<ControlSize>(base.toInt())) : std::nullopt;
}

ControlSize controlSize(const QWidget* widget) {
    const QVariant base = widget->property(controlBaseProperty);
    if (!base.isValid()) {
        return scaledControlSize(ControlSize::regular, textScale(widget));
    }
    return scaledControlSize(static_cast<ControlSize>(base.toInt()), textScale(widget));
}

double symbolScale(const QWidget* widget) {
    // The widget's text is drawn in the font of the nearest widget up the tree that was given one.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // The order of these checks matters. A fixed font also has a base size, so it is tested
        // first; applying a scaled font also sets WA_SetFont, so that attribute means a literal
        // font only once the properties are ruled out.
        if (hasFixedFont(w)) {
            return 1.0;
        }
        if (w->property(fontSizeProperty).isValid() || w->property(controlBaseProperty).isValid()) {
            return textScale(widget);
        }
        if (w->testAttribute(Qt::WA_SetFont)) {
            return 1.0;
        }
    }
    return 1.0;
}

int symbolSide(const QWidget* widget, int base) {
    const std::optional<double> own = symbolBaseSide(widget);
    // With a base of 16 and a scale of 1.5 the side is 24; a widget with its own side of 10 gets
    // 15.
    return std::max(1, scaledPointSize(own.value_or(base), symbolScale(widget)));
}

void setSymbolBaseSide(QWidget* widget, double side) {
    widget->setProperty(symbolSideProperty, side);
    // The style reads the side whenever the widget is laid out or drawn.
    widget->updateGeometry();
    widget->update();
}

std::optional<double> symbolBaseSide(const QWidget* widget) {
    const QVariant side = widget->property(symbolSideProperty);
    return side.isValid() ? std::optional<double>(side.toDouble()) : std::nullopt;
}
