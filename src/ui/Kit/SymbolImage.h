#pragma once

#include <QColor>
#include <QLabel>
#include <optional>

// A symbol on its own, as large as the widget's font and in its foreground colour (or a fixed colour).
// Hidden from accessibility: it only decorates a text beside it.
class SymbolImage : public QLabel {
    Q_OBJECT
  public:
    explicit SymbolImage(const QString& symbol, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    void setColour(std::optional<QColor> colour);
    QColor shownColour() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();

    QString symbol_;
    std::optional<QColor> colour_;
};
