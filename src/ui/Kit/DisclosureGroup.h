#pragma once

#include <QWidget>

class QToolButton;
class QVBoxLayout;

// A titled group whose content the user shows or hides by clicking the title (a chevron points right
// while it is collapsed and down while it is expanded). It starts collapsed; its content is built by
// the caller and placed below the title at `spacing` pixels.
class DisclosureGroup : public QWidget {
    Q_OBJECT
  public:
    DisclosureGroup(const QString& title, QWidget* content, int spacing, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* titleButton() const { return title_; }
    QWidget* content() const { return content_; }

  signals:
    void expandedChanged(bool expanded);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshChevron();

    QToolButton* title_;
    QWidget* content_;
    bool expanded_ = false;
};
