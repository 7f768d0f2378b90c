#pragma once

#include <QStringList>
#include <QWidget>

class QBoxLayout;

// The release's video badges: capsules in a row when they fit the width, else stacked.
class VideoBadgeRow : public QWidget {
    Q_OBJECT
  public:
    explicit VideoBadgeRow(const QStringList& badges, QWidget* parent = nullptr);

    bool isStacked() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fit(int width);

    QBoxLayout* layout_;
    int rowWidth_ = 0;
};
