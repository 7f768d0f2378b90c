#pragma once

#include <QLabel>

#include "ui/Kit/CardFrame.h"

// The red error box of the printer and MIDI cards: the error text, 12 semibold red, on a faint red
// rounded box.
class ErrorBox final : public CardFrame {
    Q_OBJECT
  public:
    explicit ErrorBox(QWidget* parent = nullptr);
    // Shown only for a text that is present and not empty.
    void setError(const QString& text);
    QString text() const;

  private:
    QLabel* label_;
};
