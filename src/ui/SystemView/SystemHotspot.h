#pragma once

#include <QAbstractButton>

#include "ui/SystemView/SystemScenePresenter.h"

// One clickable area of the System scene: invisible but clickable over its whole rectangle, outlined
// in blue while hovered or focused, dashed gray when the clickable areas are shown. It reports
// hover and focus to the scene, which keeps them.
class SystemHotspot final : public QAbstractButton {
    Q_OBJECT
  public:
    SystemHotspot(systemScene::Area area, QWidget* parent = nullptr);
    const systemScene::Area& area() const { return area_; }
    void setOutline(const systemScene::Outline& outline);
    const systemScene::Outline& shownOutline() const { return outline_; }

  signals:
    void hoverChanged(const QString& id, bool inside);
    void focusChanged(const QString& id, bool focused);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    systemScene::Area area_;
    systemScene::Outline outline_;
};
