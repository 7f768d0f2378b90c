#pragma once

#include <QPushButton>
#include <functional>

// A bordered button of a title with a symbol, in the primary style, that runs its action.
class SecondaryAction : public QPushButton {
    Q_OBJECT
  public:
    SecondaryAction(const QString& title, const QString& systemImage, std::function<void()> action = {},
                    QWidget* parent = nullptr);

    QString systemImage() const { return systemImage_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refreshIcon();

    QString systemImage_;
};
