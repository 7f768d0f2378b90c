#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/Kit/ViewContext.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ManualTextView;
class SoftwareManualPDFView;
class SymbolLabel;
class TessarineButton;

namespace library {
class ManualPageThumbnails;
class SoftwareLibraryManualModel;
} // namespace library

// The manual reader over one manual model: a header with the manual's name and its tools, page
// navigation and find for a PDF, the PDF (with an optional column of page thumbnails) or the text,
// a loading or empty state, and a footer with the find message and the manual's credit and source.
// It shows the model's state and turns each control into one model call; it keeps only whether the
// thumbnails are shown. Hiding it (the sheet closes) cancels a running load.
class SoftwareLibraryManualView : public QWidget {
    Q_OBJECT

  public:
    SoftwareLibraryManualView(library::SoftwareLibraryManualModel& model, const ViewContext& context,
                              bool showPages = false, QWidget* parent = nullptr);
    ~SoftwareLibraryManualView() override;

    bool showsPages() const { return showPages_; }
    void setShowPages(bool shown);
    SoftwareManualPDFView* pdfView() const { return pdfView_; }
    ManualTextView* textView() const { return textView_; }
    library::ManualPageThumbnails* thumbnails() const { return thumbnails_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildNavigation();
    QWidget* buildContent();
    QWidget* buildFooter();
    void refresh();
    void pageEntered();
    void openSource();

    QPointer<library::SoftwareLibraryManualModel> model_;
    ViewContext context_;
    bool showPages_ = false;
    const void* thumbnailsDocument_ = nullptr;

    QWidget* header_ = nullptr;
    SymbolLabel* title_ = nullptr;
    TessarineButton* textFind_ = nullptr;
    QToolButton* thumbnailsButton_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    TessarineButton* fit_ = nullptr;
    QWidget* navigation_ = nullptr;
    QToolButton* previous_ = nullptr;
    QLineEdit* pageField_ = nullptr;
    QLabel* pageCount_ = nullptr;
    QToolButton* next_ = nullptr;
    QLineEdit* search_ = nullptr;
    TessarineButton* findNext_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* pdfPage_ = nullptr;
    QListView* pages_ = nullptr;
    library::ManualPageThumbnails* thumbnails_ = nullptr;
    SoftwareManualPDFView* pdfView_ = nullptr;
    ManualTextView* textView_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QLabel* emptyMessage_ = nullptr;
    TessarineButton* retry_ = nullptr;
    QLabel* searchMessage_ = nullptr;
    QLabel* credit_ = nullptr;
    QPushButton* source_ = nullptr;
    QLabel* private_ = nullptr;
};
