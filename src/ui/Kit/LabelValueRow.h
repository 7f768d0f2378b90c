#pragma once

#include <QWidget>

class QLabel;

// One line of a title in the soft colour and its value at the trailing edge.
class LabelValueRow : public QWidget {
    Q_OBJECT
  public:
    LabelValueRow(const QString& title, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

  private:
    QLabel* title_;
    QLabel* value_;
};
