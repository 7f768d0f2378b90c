#pragma once

#include <QLabel>

// A one-line plain-text label that cuts its text in the middle ("Very lo…me.dsk") when it does not
// fit, so both the start and the end of a name or path stay visible. text() keeps the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as drawn now.
    QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
