#pragma once

#include <QWidget>

class QLabel;

// A labelled field: the label in small capitals above its content.
class InspectorField : public QWidget {
    Q_OBJECT
  public:
    InspectorField(const QString& label, QWidget* content, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QWidget* content() const { return content_; }

  private:
    QLabel* label_;
    QWidget* content_;
};
