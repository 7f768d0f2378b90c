#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// Foreground styles of kit texts.
enum class TextStyle { primary, secondary };

// A plain-text label (never rich text) with a scaled font and a foreground style.
QLabel* makeTextLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                      QWidget* parent = nullptr);
// A one-line plain-text label for a value that changes often (a count, a counter). Its size is fixed:
// as wide as the widest text it has shown in its font and one line high, so a new value is only
// redrawn; only a text wider than any before widens it, and with it the window's layout.
class SteadyLabel : public QLabel {
    Q_OBJECT
  public:
    explicit SteadyLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // Shows text (hides QLabel::setText, which would not widen the label).
    void setText(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Fixes the size for the text shown, widening when it needs more; `anew` forgets the widths of
    // an earlier font.
    void fit(bool anew);

    int widest_ = 0;
};
// The same as a steady label.
SteadyLabel* makeSteadyLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                             QWidget* parent = nullptr);
// Gives label a foreground colour: a brand colour is shown as its readable text tint
// (TessarinePalette::textTint), worked out again whenever the appearance changes.
void setTextColour(QWidget* label, const QColor& colour);

// A one-line text whose font shrinks, down to a fraction of its size, until the text fits. Its size
// hints do not depend on the text: a value that changes many times a second (a counter on a tile)
// is only redrawn, never laid out again, so it never moves the window's layout.
class ShrinkingLabel : public QWidget {
    Q_OBJECT
  public:
    ShrinkingLabel(const QString& text, double minimumScaleFactor, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Redraws the label with the new text; its geometry stays as it is.
    void setText(const QString& text);
    // The font size the text is drawn in now.
    int shownPixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont fittingFont() const;

    QString text_;
    double minimumScaleFactor_;
};
