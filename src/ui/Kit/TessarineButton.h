#pragma once

#include <QColor>
#include <QPushButton>
#include <optional>

#include "ui/Kit/ButtonLabel.h"
#include "ui/Kit/ScaledType.h"

// What a button does, as far as its look is concerned: destructive buttons draw their label in red.
enum class ButtonRole { standard, destructive, cancel };

// The standard button of every window: a rounded, softly filled button with a medium-weight label
// that follows the text scale. A fill colour makes a button stand out; small and mini control sizes
// (tsControlSize) make it compact.
class TessarineButton : public QPushButton, public TextScaleAware {
    Q_OBJECT
  public:
    explicit TessarineButton(const QString& title, QWidget* parent = nullptr);
    TessarineButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setFill(std::optional<QColor> fill);
    std::optional<QColor> fill() const { return fill_; }
    void setRole(ButtonRole role);
    ButtonRole role() const { return role_; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // A button whose label may wrap: narrower than its text on one line (in a narrow column, at a
    // large text size), it breaks the text into lines and grows taller instead of running past the
    // column's edge. Off by default: a button keeps its one-line size.
    void setWrapsLabel(bool wraps);
    bool wrapsLabel() const { return wraps_; }

    bool isCompact() const;
    QFont labelFont() const;
    QColor labelColour() const;
    QColor backgroundColour() const;
    QMargins padding() const;
    qreal cornerRadius() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;
    void textScaleChanged(double scale) override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    std::optional<QColor> fill_;
    ButtonRole role_ = ButtonRole::standard;
    ButtonLabel label() const;

    QString symbol_;
    bool wraps_ = false;
};
