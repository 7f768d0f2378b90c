#pragma once

#include <QPlainTextEdit>
#include <QPointF>
#include <QString>
#include <functional>

class FramePacer;
class QTimer;

// The terminal surface of a /Z window: the window's text in a monospaced font, a blinking block
// cursor after the last character, and every key press sent to the guest as window input (the
// text is never edited here: what the guest writes back is what shows). The text follows the
// window's stream: appended at the end, trimmed at the front, erased at the end (backspaces), or
// replaced whole. Tab, Shift+Tab and Escape go to the guest; Ctrl+Tab and Ctrl+Shift+Tab move the
// keyboard focus out of the terminal. A plain-text layout keeps each edit to the lines it touches:
// a trim at the front does not lay out the whole window again. The stream edits change the
// terminal's copy of the text at once; the shown document follows it at most once a frame (60
// times a second, through the frame pacer) in one trim, one erase and one append, and only while
// the terminal is shown, so a guest writing many short pieces costs one layout a frame rather
// than one per piece. Shown for the first time, resized or laid out anew, the terminal shows the end
// of its text unless the user has scrolled away from it.
class VirtualWindowTextView final : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int blinkIntervalMs = 500;
    static constexpr qreal inset = 12;

    explicit VirtualWindowTextView(QWidget* parent = nullptr);

    void setOnInput(std::function<void(const QString&)> onInput) { onInput_ = std::move(onInput); }
    // Shows the text (a window's whole text) and the end of it.
    void setTerminalText(const QString& text);
    // Stream edits, each showing the end of the text after it: text added at the end, and the
    // first or last `count` UTF-16 units removed.
    void appendTerminalText(const QString& text);
    void removeTerminalTextFront(qsizetype count);
    void removeTerminalTextBack(qsizetype count);
    QString terminalText() const { return shown_; }
    void setTerminalFontSize(qreal size);
    qreal terminalFontSize() const { return fontSize_; }

    bool isCursorVisible() const { return cursorVisible_; }
    bool isBlinking() const;
    // One blink: shows or hides the cursor (the timer calls it every 0.5 s).
    void blink();
    // Where the block cursor's top-left corner is, in viewport coordinates: the inset corner for
    // empty text, the start of the next line after a line feed, else just right of the last
    // character, centred in its line.
    QPointF terminalCursorOrigin(qreal cursorHeight) const;
    QSizeF cursorSize() const;

    // The text a key press sends; empty for none.
    static QString inputForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Whether a key press moves the focus out of the terminal (Ctrl+Tab forward, Ctrl+Shift+Tab back).
    static bool leavesTerminal(int key, Qt::KeyboardModifiers modifiers);

  signals:
    void focusChanged(bool focused);
    // The document changed to show the terminal's copy of the text (at most once a frame).
    void textShown();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void textChanged();
    // Brings the document to the terminal's copy (run by the frame pacer).
    void syncDocument();
    void showTerminalEnd();
    void scrollToTerminalEnd();

    std::function<void(const QString&)> onInput_;
    QString shown_;
    // What the document holds, and how much was trimmed from the front of the copy since.
    QString drawn_;
    qsizetype trimmedSinceSync_ = 0;
    FramePacer* sync_;
    qreal fontSize_ = 13;
    // The view keeps to the end of the text (when first shown, resized or laid out again) until the
    // user scrolls away from it, and again once they scroll back to it.
    bool followsEnd_ = true;
    bool cursorVisible_ = true;
    QTimer* blinkTimer_;
};
