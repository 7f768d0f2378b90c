#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;
class QScrollArea;
class SymbolImage;

// A banner's message: the text (selectable, wrapped, plain) with a symbol before it. It takes the
// height it needs up to 120, and scrolls beyond that.
class WorkspaceMessage final : public QWidget {
    Q_OBJECT
  public:
    WorkspaceMessage(const QString& symbol, std::optional<QColor> colour, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return label_; }

    static constexpr int maximumHeight = 120;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void fitHeight();

    QScrollArea* scroll_;
    QLabel* label_;
};
