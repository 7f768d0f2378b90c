#pragma once

#include <QWidget>

class QLabel;
class SymbolLabel;

// The header at the top of a pane: its title with a symbol over a wrapping subtitle.
class TessarinePaneHeader : public QWidget {
    Q_OBJECT
  public:
    TessarinePaneHeader(const QString& title, const QString& symbol, const QString& subtitle,
                        QWidget* parent = nullptr);

    SymbolLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

  private:
    SymbolLabel* title_;
    QLabel* subtitle_;
};
