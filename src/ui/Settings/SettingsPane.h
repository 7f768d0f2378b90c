#pragma once

#include <QWidget>

class QVBoxLayout;
class TessarinePaneHeader;

// One tab of the settings window: a pane header, a divider and a scrolling column of cards.
class SettingsPane : public QWidget {
    Q_OBJECT
  public:
    SettingsPane(const QString& title, const QString& symbol, const QString& subtitle,
                 QWidget* parent = nullptr);

    // The column the pane's content goes into (leading, 16 points apart).
    QVBoxLayout* contentLayout() const { return content_; }
    void addContent(QWidget* widget);
    TessarinePaneHeader* header() const { return header_; }

  private:
    TessarinePaneHeader* header_;
    QVBoxLayout* content_;
};

// A note line of a settings card: the text with the "info.circle" symbol, small, secondary, wrapping.
QWidget* makeSettingsNote(const QString& text, QWidget* parent = nullptr);
