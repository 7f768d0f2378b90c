#pragma once

#include <QPlainTextEdit>

// A read-only plain-text view of a growing text (the activity log, a /Z window): new text is
// appended and old text trimmed at the front, never the whole text replaced, so a busy stream costs
// only what changed. After each change it shows the end.
class StreamTextView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit StreamTextView(QWidget* parent = nullptr);

    // Replaces the whole text (a new source).
    void resetText(const QString& text);
    void appendText(const QString& text);
    // Replaces the first `count` UTF-16 units with `replacement`.
    void replaceFront(qsizetype count, const QString& replacement);
    // Drops text at the front until at most `limit` UTF-16 units are left.
    void keepLast(qsizetype limit);
    // The text shown (line breaks as "\n").
    QString text() const;
    qsizetype length() const;

    void scrollToEnd();
};
