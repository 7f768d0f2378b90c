#pragma once

#include <QString>
#include <optional>

// The activity log as its view shows it, kept apart from the text widget so that the widget is
// edited at most once a frame however often the log changes. It follows the log's stream (appends,
// front trims that leave the marker, resets), keeps the text's line count as the text changes (a
// line is a run of characters other than line feeds), and answers the one edit that brings the
// widget's copy up to date with everything since the last edit.
class LogViewText {
  public:
    // What the widget's copy needs: the whole text anew, or its first `removed` UTF-16 units
    // dropped (and the marker put in their place), then `appended` added at its end.
    struct Edit {
        std::optional<QString> reset;
        qsizetype removed = 0;
        bool marker = false;
        QString appended;

        bool isEmpty() const { return !reset && removed == 0 && !marker && appended.isEmpty(); }
    };

    explicit LogViewText(QString marker);

    void reset(const QString& text);
    void append(const QString& text);
    // The first `count` UTF-16 units of the text are replaced by the marker.
    void replaceFront(qsizetype count);

    const QString& text() const { return text_; }
    int lineCount() const { return lines_; }
    bool hasEdit() const;
    // The edit since the last one taken; the widget's copy is then taken to be the text.
    Edit takeEdit();

  private:
    QString marker_;
    QString text_;
    int lines_ = 0;
    // The widget's copy: its length when the last edit was taken, how much of its front is gone
    // since, and whether the marker now stands before what is left of it. What follows the marker
    // and the rest of the copy in text_ is new.
    qsizetype copyLength_ = 0;
    qsizetype removed_ = 0;
    bool markerPut_ = false;
    bool resetPending_ = true;
};
