#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

// A symbol on its own, as large as the widget's font and in its foreground colour (or a fixed colour).
// Hidden from accessibility: it only decorates a text beside it.
//
// The picture is drawn when the widget is polished (before it is first measured or shown) and again
// only when its symbol, colour, font or palette changes after that: a symbol being set up (made, then
// given its size, then its tint) is drawn once, in its final look.
class SymbolImage : public QLabel {
    Q_OBJECT
  public:
    explicit SymbolImage(const QString& symbol, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    void setColour(std::optional<QColor> colour);
    QColor shownColour() const;
    // How many pictures this symbol has drawn so far.
    int pictureCount() const { return pictures_; }

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    QString symbol_;
    std::optional<QColor> colour_;
    int pictures_ = 0;
    bool polishing_ = false;
};
