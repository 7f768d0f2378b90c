#pragma once

#include <QWidget>

#include "ui/Kit/ScaledType.h"
#include "ui/MainWindow/TessarinePresentation.h"

class QHBoxLayout;
class QPushButton;
class QToolButton;

// The bar at the top of the main window: the profile button at the leading edge, centred the
// choice between the Full and the System presentation, and a control at the trailing edge.
class PresentationBar final : public QWidget, public TextScaleAware {
    Q_OBJECT
  public:
    explicit PresentationBar(QWidget* parent = nullptr);

    void setProfileName(const QString& name);
    void setPresentation(TessarinePresentation presentation);
    QPushButton* choice(TessarinePresentation presentation) const;
    void setTrailing(QWidget* widget);
    void textScaleChanged(double scale) override;

  signals:
    void presentationChosen(TessarinePresentation presentation);
    void profilesRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placePicker();
    void applyColours();

    QHBoxLayout* row_;
    QToolButton* profiles_;
    QWidget* picker_;
    QPushButton* full_;
    QPushButton* system_;
};
