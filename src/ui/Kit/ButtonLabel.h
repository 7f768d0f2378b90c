#pragma once

#include <QFont>
#include <QString>

class QColor;
class QPainter;
class QPixmap;
class QRect;

// The label of a button that may wrap: an optional symbol, as tall as one line of the text, before
// a text that breaks into lines at word boundaries when the button is narrower than the text on one
// line. Buttons that must fit a narrow column (at a large text size) measure and draw their label
// with it.
class ButtonLabel {
  public:
    ButtonLabel(QFont font, QString text, bool hasSymbol);

    // The label with its whole text on one line.
    int oneLineWidth() const;
    int lineHeight() const;
    // The narrowest the label can be: the symbol and the longest word.
    int narrowestWidth() const;
    // The label's height at a width: as many lines as the text takes there.
    int heightAt(int width) const;
    // Draws the symbol and the text in `content`. A text that fits on one line is placed by
    // `alignment` (left or centred) and centred vertically; a longer one starts at the top left and
    // wraps.
    void paint(QPainter& painter, const QRect& content, const QPixmap& symbol, const QColor& colour,
               Qt::Alignment alignment) const;

  private:
    int symbolWidth() const;

    QFont font_;
    QString text_;
    bool hasSymbol_;
};
