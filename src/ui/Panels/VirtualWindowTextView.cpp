#include "ui/Panels/VirtualWindowTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/Kit/FramePacer.h"
#include "ui/Kit/TessarinePalette.h"

namespace {

QFont terminalFont(qreal size) {
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setWeight(QFont::Medium);
    // Sizes are device-independent pixels; a point is 4/3 of a pixel at the reference 96 dpi.
    font.setPointSizeF(size * 0.75);
    return font;
}

} // namespace

VirtualWindowTextView::VirtualWindowTextView(QWidget* parent)
    : QPlainTextEdit(parent), sync_(new FramePacer(this, [this] { syncDocument(); })),
      blinkTimer_(new QTimer(this)) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // The scroll bar is drawn for the terminal's dark card, in both appearances.
    setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: transparent; }")
            .arg(TessarinePalette::withOpacity(TessarinePalette::terminalInk(), 0.45).name(QColor::HexArgb)));
    document()->setDocumentMargin(inset);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, TessarinePalette::terminalInk());
    QColor selection = TessarinePalette::terminalInk();
    selection.setAlphaF(0.35f);
    colours.setColor(QPalette::Highlight, selection);
    colours.setColor(QPalette::HighlightedText, TessarinePalette::terminalInk());
    setPalette(colours);
    setFont(terminalFont(fontSize_));
    blinkTimer_->setInterval(blinkIntervalMs);
    connect(blinkTimer_, &QTimer::timeout, this, &VirtualWindowTextView::blink);
    // The document is laid out lazily, so the scroll range grows after the text is set (also once
    // the terminal is first shown at its real width): the view follows while it is at the end.
    QScrollBar* scroll = verticalScrollBar();
    connect(scroll, &QScrollBar::rangeChanged, this, [this] {
        if (followsEnd_) {
            scrollToTerminalEnd();
        }
    });
    connect(scroll, &QScrollBar::actionTriggered, this, [this, scroll] {
        // The user moved the bar (or the wheel, or a page key): the action's target is applied
        // after this signal, so the new position is read on the way out.
        QTimer::singleShot(0, this, [this, scroll] { followsEnd_ = scroll->value() >= scroll->maximum(); });
    });
}

void VirtualWindowTextView::textChanged() {
    // A hidden terminal catches up when it is shown.
    if (isVisible()) {
        sync_->changed();
    }
}

void VirtualWindowTextView::setTerminalText(const QString& text) {
    trimmedSinceSync_ = 0;
    if (text == shown_ && text == drawn_) {
        // Nothing new: a selection made with the mouse stays.
        scrollToTerminalEnd();
        return;
    }
    setPlainText(text);
    shown_ = text;
    drawn_ = text;
    showTerminalEnd();
    emit textShown();
}

void VirtualWindowTextView::appendTerminalText(const QString& text) {
    shown_ += text;
    textChanged();
}

void VirtualWindowTextView::removeTerminalTextFront(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, shown_.size());
    shown_.remove(0, count);
    trimmedSinceSync_ += count;
    textChanged();
}

void VirtualWindowTextView::removeTerminalTextBack(qsizetype count) {
    count = std::clamp<qsizetype>(count, 0, shown_.size());
    shown_.chop(count);
    textChanged();
}

void VirtualWindowTextView::syncDocument() {
    const qsizetype front = std::exchange(trimmedSinceSync_, 0);
    if (drawn_ == shown_) {
        showTerminalEnd();
        return;
    }
    if (front >= drawn_.size()) {
        // Everything shown has scrolled out of the window.
        setPlainText(shown_);
        drawn_ = shown_;
        showTerminalEnd();
        emit textShown();
        return;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    if (front > 0) {
        cursor.setPosition(static_cast<int>(front), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        drawn_.remove(0, front);
    }
    // What is left of the shown text up to where the copy differs stays; the rest is erased and
    // the copy's end appended (whatever the order of the edits, this gives the copy).
    const qsizetype same =
        std::mismatch(drawn_.cbegin(), drawn_.cend(), shown_.cbegin(), shown_.cend()).first - drawn_.cbegin();
    if (same < drawn_.size()) {
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(static_cast<int>(same), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (same < shown_.size()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(shown_.mid(same));
    }
    cursor.endEditBlock();
    drawn_ = shown_;
    showTerminalEnd();
    emit textShown();
}

void VirtualWindowTextView::showTerminalEnd() {
    QTextCursor current = textCursor();
    if (current.hasSelection() || !current.atEnd()) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    scrollToTerminalEnd();
}

void VirtualWindowTextView::setTerminalFontSize(qreal size) {
    if (qFuzzyCompare(size, fontSize_)) {
        return;
    }
    fontSize_ = size;
    setFont(terminalFont(size));
    viewport()->update();
}

bool VirtualWindowTextView::isBlinking() const {
    return blinkTimer_->isActive();
}

void VirtualWindowTextView::blink() {
    cursorVisible_ = !cursorVisible_;
    if (cursorVisible_ && textCursor().hasSelection()) {
        // The cursor stands at the end of the text: a selection made with the mouse gives way.
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
    }
    viewport()->update();
}

QSizeF VirtualWindowTextView::cursorSize() const {
    const QFontMetricsF metrics(font());
    return {std::max<qreal>(8, metrics.horizontalAdvance(QLatin1Char(' '))),
            metrics.ascent() + metrics.descent()};
}

QPointF VirtualWindowTextView::terminalCursorOrigin(qreal cursorHeight) const {
    const QTextBlock last = document()->lastBlock();
    if (!last.isValid() || drawn_.isEmpty()) {
        return {inset, inset};
    }
    const QRectF block = blockBoundingGeometry(last).translated(contentOffset());
    const QTextLayout* lines = last.layout();
    if (last.length() <= 1 || !lines || lines->lineCount() == 0) {
        // The text ends in a line feed: the cursor starts the line below the last one.
        return {inset, block.top() + (lines ? lines->position().y() : 0)};
    }
    const QTextLine line = lines->lineAt(lines->lineCount() - 1);
    const qreal x = block.left() + lines->position().x() + line.cursorToX(last.length() - 1);
    const qreal y = block.top() + lines->position().y() + line.y() +
                    std::max<qreal>((line.height() - cursorHeight) * 0.5, 0);
    return {x, y};
}

bool VirtualWindowTextView::leavesTerminal(int key, Qt::KeyboardModifiers modifiers) {
    return (key == Qt::Key_Tab || key == Qt::Key_Backtab) && modifiers.testFlag(Qt::ControlModifier);
}

QString VirtualWindowTextView::inputForKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab: the guest has one Tab key
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    default:
        break;
    }
    // Ctrl+Shift combinations are the terminal's own (copy, select all); they send nothing.
    if (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier)) {
        return {};
    }
    // Ctrl+letter is the letter's control character, as on a terminal (Ctrl+H is BS, Ctrl+M is CR).
    if (modifiers.testFlag(Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar control(static_cast<char16_t>(key - Qt::Key_A + 1));
        return control == QLatin1Char('\n') ? QStringLiteral("\r") : QString(control);
    }
    QString sent = text;
    return sent.replace(QLatin1Char('\n'), QLatin1Char('\r'));
}

void VirtualWindowTextView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (leavesTerminal(event->key(), modifiers)) {
        // The way out for keyboard users: Tab itself belongs to the guest.
        const bool forward = event->key() == Qt::Key_Tab && !modifiers.testFlag(Qt::ShiftModifier);
        QWidget::focusNextPrevChild(forward);
        event->accept();
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier)) {
        if (event->key() == Qt::Key_C) {
            copy();
        } else if (event->key() == Qt::Key_A) {
            selectAll();
        }
        event->accept();
        return;
    }
    const QString input = inputForKey(event->key(), modifiers, event->text());
    if (!input.isEmpty() && onInput_) {
        onInput_(input);
    }
    event->accept();
}

void VirtualWindowTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!cursorVisible_) {
        return;
    }
    const QSizeF size = cursorSize();
    const QPointF origin = terminalCursorOrigin(size.height());
    const QRectF box(origin, size);
    const QRect outward(
        QPoint(static_cast<int>(std::floor(box.left())), static_cast<int>(std::floor(box.top()))),
        QPoint(static_cast<int>(std::ceil(box.right())) - 1, static_cast<int>(std::ceil(box.bottom())) - 1));
    QPainter painter(viewport());
    QColor ink = TessarinePalette::terminalInk();
    ink.setAlphaF(0.75f);
    painter.fillRect(outward, ink);
}

void VirtualWindowTextView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (drawn_ != shown_) {
        sync_->changed();
        sync_->flush();
    } else if (followsEnd_) {
        scrollToTerminalEnd();
    }
    blinkTimer_->start();
}

void VirtualWindowTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (followsEnd_) {
        scrollToTerminalEnd();
    }
}

void VirtualWindowTextView::hideEvent(QHideEvent* event) {
    QPlainTextEdit::hideEvent(event);
    blinkTimer_->stop();
}

bool VirtualWindowTextView::focusNextPrevChild(bool) {
    // Tab goes to the guest, not to the next control (Ctrl+Tab leaves, see keyPressEvent).
    return false;
}

void VirtualWindowTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void VirtualWindowTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void VirtualWindowTextView::scrollToTerminalEnd() {
    followsEnd_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}
