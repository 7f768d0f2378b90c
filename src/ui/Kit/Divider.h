#pragma once

#include <QWidget>

// The one line between parts of a window: one pixel thick, drawn in the appearance's divider colour
// (the palette's mid tone) when it is painted, so it follows a live light or dark switch.
class Divider final : public QWidget {
    Q_OBJECT
  public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Orientation orientation_;
};
