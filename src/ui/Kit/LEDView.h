#pragma once

#include <QColor>
#include <QWidget>

class QGraphicsDropShadowEffect;

// An indicator lamp: a circle lit in its colour with a soft glow, or dim grey without one. It takes
// the size its caller gives it.
class LEDView : public QWidget {
    Q_OBJECT
  public:
    LEDView(bool isOn, const QColor& activeColor, QWidget* parent = nullptr);

    void setOn(bool isOn);
    bool isOn() const { return isOn_; }
    void setActiveColor(const QColor& colour);
    QColor activeColor() const { return activeColor_; }

    QColor fillColour() const;
    QColor borderColour() const;
    // The glow's colour: clear while off.
    QColor glowColour() const;

    QSize sizeHint() const override { return QSize(8, 8); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refresh();

    bool isOn_;
    QColor activeColor_;
    QGraphicsDropShadowEffect* glow_;
};
