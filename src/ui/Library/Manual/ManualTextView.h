#pragma once

#include <QWidget>
#include <functional>

#include "library/ManualReaderSurface.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// The text manual's view: read-only monospaced text that wraps at the view's width, with an inline
// find bar above it. The find bar finds as the user types, steps with Return (Shift+Return: back)
// and its arrows, wraps around, and closes with Escape or Done.
class ManualTextView : public QWidget, public library::ManualTextSurface {
    Q_OBJECT

  public:
    explicit ManualTextView(QWidget* parent = nullptr);

    QPlainTextEdit* textEdit() const { return text_; }
    QWidget* findBar() const { return findBar_; }
    QLineEdit* findField() const { return findField_; }
    // Finds the next (or previous) match of the find field's text from the selection; wraps around.
    bool findAgain(bool backwards = false);

    // library::ManualTextSurface
    void showText(const QString& text) override;
    void showFindBar() override;
    bool isScrollable() const override;
    void observePosition(std::function<void()> changed) override;

  private:
    void findAsTyped();
    void closeFindBar();
    void showFindStatus(bool found);

    QPlainTextEdit* text_;
    QWidget* findBar_;
    QLineEdit* findField_;
    QLabel* findStatus_;
    std::function<void()> positionObserver_;
};
