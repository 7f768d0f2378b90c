#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class SymbolImage;

// A label of a text with a symbol before it, both in the widget's foreground colour. The text is always
// plain text. The symbol is sized from the widget's font.
class SymbolLabel : public QWidget {
    Q_OBJECT
  public:
    SymbolLabel(const QString& text, const QString& symbol, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setSymbol(const QString& symbol);
    QString symbol() const;
    // A fixed colour for text and symbol; none uses the foreground role (primary by default).
    void setColour(std::optional<QColor> colour);
    // The colour the text and symbol are drawn in now.
    QColor shownColour() const;
    // Draws in the platform's secondary style instead of primary.
    void setSecondaryStyle(bool secondary);
    void setWordWrap(bool wrap);
    void setTextAlignment(Qt::Alignment alignment);

    QLabel* textLabel() const { return text_; }
    SymbolImage* symbolLabel() const { return image_; }

  private:
    std::optional<QColor> colour_;
    SymbolImage* image_;
    QLabel* text_;
};
