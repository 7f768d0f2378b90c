#pragma once

#include <QWidget>

#include "ui/Kit/ViewContext.h"

class QScrollArea;

// The release history window's content: the release notes as a centred column of headings and
// paragraphs, or a placeholder when the notes are missing. The notes are read when the view is made.
class TessarineReleaseHistoryView : public QWidget {
    Q_OBJECT
  public:
    // notesPath: the release notes file; empty for the application's own.
    explicit TessarineReleaseHistoryView(const ViewContext& context, const QString& notesPath = {},
                                         QWidget* parent = nullptr);

    // Null when the placeholder is shown.
    QScrollArea* scrollArea() const { return scroll_; }

    static QString bundledNotesPath();

  private:
    QScrollArea* scroll_ = nullptr;
};

// The release history window as the window registry makes it (760 x 720, at least 460 x 360).
TessarineReleaseHistoryView* makeReleaseHistoryWindow(const ViewContext& context);
