/*
 * Keeps a growing text current by editing the document at its two ends through text cursors.
 * keepLast() only works out the excess and leaves the removal to replaceFront().
 */
#include "ui/Panels/StreamTextView.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

StreamTextView::StreamTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // An undo history would hold on to text already trimmed from the front.
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

void StreamTextView::resetText(const QString& text) {
    setPlainText(text);
    scrollToEnd();
}

void StreamTextView::appendText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    // A cursor on the document can edit although the widget is read-only, and it leaves the
    // widget's own cursor in place.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    scrollToEnd();
}

void StreamTextView::replaceFront(qsizetype count, const QString& replacement) {
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(0);
    // Clamped because setPosition() refuses a position past the end, which would leave nothing
    // selected.
    cursor.setPosition(static_cast<int>(std::min<qsizetype>(count, length())), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    scrollToEnd();
}

void StreamTextView::keepLast(qsizetype limit) {
    // With 1200 units and a limit of 1000, the first 200 go.
    const qsizetype excess = length() - limit;
    if (excess > 0) {
        replaceFront(excess, QString());
    }
}

QString StreamTextView::text() const {
    return toPlainText();
}

qsizetype StreamTextView::length() const {
    // The document counts one position per character plus a final block separator.
    return std::max(0, document()->characterCount() - 1);
}

void StreamTextView::scrollToEnd() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
