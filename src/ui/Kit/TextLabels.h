#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

// Foreground styles of kit texts.
enum class TextStyle { primary, secondary };

// A plain-text label (never rich text) with a scaled font and a foreground style.
QLabel* makeTextLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                      QWidget* parent = nullptr);
// Gives label a foreground colour: a brand colour is shown as its readable text tint
// (TessarinePalette::textTint), worked out again whenever the appearance changes.
void setTextColour(QWidget* label, const QColor& colour);

// A one-line label whose font shrinks, down to a fraction of its size, until its text fits.
class ShrinkingLabel : public QLabel {
    Q_OBJECT
  public:
    ShrinkingLabel(const QString& text, double minimumScaleFactor, QWidget* parent = nullptr);

    // The font size the text is drawn in now.
    int shownPixelSize() const;

    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QFont fittingFont() const;

    double minimumScaleFactor_;
};
