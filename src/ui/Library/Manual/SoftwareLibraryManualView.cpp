/*
 * Shows the manual held by a shared manual model and sends the user's actions back to it. The
 * constructor builds the header, navigation row, content stack and footer, attaches the PDF and
 * text views to the model, and from then on the model's changed signal drives refresh(). Handlers
 * mostly just call the model, and refresh() copies the model's state into the widgets, so page,
 * search text and messages have one source. Zoom and the thumbnail column are the exceptions: they
 * are handled here without the model. Showing the widget refreshes it again, and hiding it cancels
 * the model's work.
 */
#include "ui/Library/Manual/SoftwareLibraryManualView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/ManualPageThumbnails.h"
#include "library/SoftwareLibraryManualModel.h"
#include "platform/Prompts.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/FieldKeys.h"
#include "ui/Kit/LinkButton.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ManualReaderPresenter.h"
#include "ui/Library/Manual/ManualTextView.h"
#include "ui/Library/Manual/SoftwareManualPDFView.h"

namespace {

// The label serves as both tooltip and accessible name, because the button shows only an icon.
QToolButton* symbolButton(const QString& symbol, const QString& label, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    // The icon is made with a fixed colour, so a change of appearance needs a new icon. The same
    // function therefore paints now and is handed on for later repaints. It captures the button
    // pointer, which is also the object passed along with it.
    const auto paint = [button, symbol] {
        button->setIcon(TessarineSymbols::icon(symbol, TessarinePalette::primary()));
    };
    paint();
    followAppearance(button, paint);
    return button;
}

// A page thumbnail with its page number centred below it.
class PageThumbnailDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the thumbnail's plus one line of text plus 14 pixels of room: with a font 16
    // pixels high, that is the thumbnail height plus 30. The width never falls below 96, so short
    // page numbers still leave a centred cell.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return QSize(std::max(base.width(), 96), library::ManualPageThumbnails::thumbnailSize.height() +
                                                     option.fontMetrics.height() + 14);
    }

  protected:
    // Runs after the base class has filled in the icon and text, and overrides only the placement.
    // A list view would otherwise put the icon beside the text. Here the picture takes the top and
    // the number the bottom, matching the extra height from sizeHint().
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->decorationAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignBottom;
        option->decorationSize = library::ManualPageThumbnails::thumbnailSize;
    }
};

QWidget* divider(QWidget* parent) {
    return new Divider(Qt::Horizontal, parent);
}

} // namespace

SoftwareLibraryManualView::SoftwareLibraryManualView(library::SoftwareLibraryManualModel& model,
                                                     const ViewContext& context, bool showPages,
                                                     QWidget* parent)
    : QWidget(parent), model_(&model), context_(context), showPages_(showPages) {
    setObjectName(manualIds::reader);
    setMinimumSize(620, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The build order is the order on screen. The header and navigation handlers use pdfView_,
    // which exists only after buildContent(). That works because they read the member when
    // triggered, not when connected.
    layout->addWidget(buildHeader());
    layout->addWidget(buildNavigation());
    layout->addWidget(divider(this));
    layout->addWidget(buildContent(), 1);
    layout->addWidget(divider(this));
    layout->addWidget(buildFooter());

    // One Find shortcut serves both kinds of manual: with a PDF it focuses the find field and
    // selects the old text so typing replaces it, otherwise the model opens the find in the text
    // view.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        if (model_ && model_->hasPdf()) {
            search_->setFocus(Qt::ShortcutFocusReason);
            search_->selectAll();
        } else if (model_) {
            model_->findInText();
        }
    });

    // Attaching must follow buildContent(), which creates both views. The signal reports only
    // later changes, so the direct refresh() picks up the state the model already has, such as a
    // manual opened before this view was made.
    model.attach(this, pdfView_, textView_);
    connect(&model, &library::SoftwareLibraryManualModel::changed, this, [this] { refresh(); });
    refresh();
}

// Detaches the views so the model isn't left with pointers to deleted widgets. The destructor body
// runs before QWidget deletes its children, so both views still exist at this point.
SoftwareLibraryManualView::~SoftwareLibraryManualView() {
    if (model_) {
        model_->attach(nullptr, nullptr, nullptr);
    }
}

QWidget* SoftwareLibraryManualView::buildHeader() {
    header_ = new QWidget(this);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 12, 12, 12);
    title_ = new SymbolLabel(QString(), QStringLiteral("book.closed"), header_);
    title_->setObjectName(manualIds::title);
    title_->setWordWrap(true);
    setTextRole(title_, TextRole::headline);
    row->addWidget(title_, 1);

    // This button and the four PDF tools share the header but are never visible together:
    // refresh() shows this one for text content and the others for PDF content.
    textFind_ = new TessarineButton(QStringLiteral("Find"), QStringLiteral("magnifyingglass"), header_);
    textFind_->setObjectName(manualIds::textFind);
    connect(textFind_, &QPushButton::clicked, this, [this] {
        if (model_) {
            model_->findInText();
        }
    });
    row->addWidget(textFind_);

    thumbnailsButton_ = symbolButton(QStringLiteral("sidebar.left"), thumbnailsHelp(showPages_),
                                     manualIds::thumbnails, header_);
    // Flips the current state, and setShowPages() then updates the button's help as well, so the
    // wording always describes the next click.
    connect(thumbnailsButton_, &QToolButton::clicked, this, [this] { setShowPages(!showPages_); });
    zoomOut_ = symbolButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("Zoom out"),
                            manualIds::zoomOut, header_);
    connect(zoomOut_, &QToolButton::clicked, this, [this] { pdfView_->zoomOut(); });
    zoomIn_ = symbolButton(QStringLiteral("rozo.magnifyingglass"), QStringLiteral("Zoom in"),
                           manualIds::zoomIn, header_);
    connect(zoomIn_, &QToolButton::clicked, this, [this] { pdfView_->zoomIn(); });
    fit_ = new TessarineButton(QStringLiteral("Fit Page"), header_);
    fit_->setObjectName(manualIds::fit);
    // Returns to automatic scaling instead of setting a zoom value.
    connect(fit_, &QPushButton::clicked, this, [this] { pdfView_->setAutoScales(true); });
    row->addWidget(thumbnailsButton_);
    row->addWidget(zoomOut_);
    row->addWidget(zoomIn_);
    row->addWidget(fit_);
    return header_;
}

QWidget* SoftwareLibraryManualView::buildNavigation() {
    navigation_ = new QWidget(this);
    navigation_->setObjectName(manualIds::navigation);
    auto* row = new QHBoxLayout(navigation_);
    row->setContentsMargins(12, 0, 12, 10);
    previous_ = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Previous page"),
                             manualIds::previousPage, navigation_);
    // The step is computed from the model's page at click time, not from the number in the field,
    // which may be half typed. refresh() sets whether the button is enabled from the same page.
    connect(previous_, &QToolButton::clicked, this, [this] {
        if (model_) {
            model_->goToPage(model_->page() - 1);
        }
    });
    pageField_ = new QLineEdit(navigation_);
    pageField_->setObjectName(manualIds::pageField);
    pageField_->setAccessibleName(QStringLiteral("Page number"));
    pageField_->setFixedWidth(45);
    pageField_->setAlignment(Qt::AlignRight);
    // The validator has no range, so it accepts whole numbers beyond the manual's length. Bringing
    // the number into range is left to pageEntered().
    pageField_->setValidator(new QIntValidator(pageField_));
    // textEdited fires for the user's typing but not for setText(), so refresh() can fill the
    // field without calling back into the model. Typing 12 passes 1 and then 12. An empty or
    // unparsable field passes nothing and leaves the model's page as it was. The number is parsed
    // with the same locale refresh() uses to format it.
    connect(pageField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool number = false;
        const int page = QLocale().toInt(text, &number);
        if (model_ && number) {
            model_->setPage(page);
        }
    });
    handleReturnInField(pageField_, [this](Qt::KeyboardModifiers) { pageEntered(); });
    pageCount_ = makeTextLabel(QString(), TextRole::body, TextStyle::secondary, navigation_);
    pageCount_->setObjectName(manualIds::pageCount);
    next_ = symbolButton(QStringLiteral("chevron.right"), QStringLiteral("Next page"), manualIds::nextPage,
                         navigation_);
    connect(next_, &QToolButton::clicked, this, [this] {
        if (model_) {
            model_->goToPage(model_->page() + 1);
        }
    });
    search_ = new QLineEdit(navigation_);
    search_->setObjectName(manualIds::search);
    search_->setPlaceholderText(QStringLiteral("Find in manual"));
    search_->setAccessibleName(QStringLiteral("Find in manual"));
    search_->setMaximumWidth(230);
    search_->setClearButtonEnabled(true);
    // As with the page field, only the user's typing gets here, so the text written by refresh()
    // doesn't start another search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (model_) {
            model_->setSearchText(text);
        }
    });
    handleReturnInField(search_, [this](Qt::KeyboardModifiers) {
        if (model_) {
            model_->findNext();
        }
    });
    // Escape in the find field ends the find (clears it and goes back to the pages) before a next
    // Escape closes the reader, as the text manual's find bar does.
    handleEscapeInField(
        search_, [] { return true; },
        [this] {
            // clear() doesn't emit textEdited, so the model has to be given the empty text
            // separately. Without that call its search would live on and the next refresh() would
            // put the old text back into the field.
            search_->clear();
            if (model_) {
                model_->setSearchText(QString());
            }
            pdfView_->setFocus(Qt::OtherFocusReason);
        });
    findNext_ = new TessarineButton(QStringLiteral("Find Next"), navigation_);
    findNext_->setObjectName(manualIds::findNext);
    connect(findNext_, &QPushButton::clicked, this, [this] {
        if (model_) {
            model_->findNext();
        }
    });
    row->addWidget(previous_);
    row->addWidget(pageField_);
    row->addWidget(pageCount_);
    row->addWidget(next_);
    row->addStretch(1);
    row->addWidget(search_, 1);
    row->addWidget(findNext_);
    return navigation_;
}

QWidget* SoftwareLibraryManualView::buildContent() {
    // The stack holds four pages: PDF, text, loading and empty. They are all built once and kept,
    // so switching between them in refresh() doesn't recreate the views attached to the model.
    content_ = new QStackedWidget(this);

    pdfPage_ = new QWidget(content_);
    auto* pdfRow = new QHBoxLayout(pdfPage_);
    pdfRow->setContentsMargins(0, 0, 0, 0);
    pdfRow->setSpacing(0);
    thumbnails_ = new library::ManualPageThumbnails(this);
    pages_ = new QListView(pdfPage_);
    pages_->setObjectName(manualIds::pages);
    pages_->setAccessibleName(QStringLiteral("Page thumbnails"));
    pages_->setModel(thumbnails_);
    // Lets the list measure one item and use its size for the rest, which matters in a manual with
    // many pages.
    pages_->setUniformItemSizes(true);
    pages_->setIconSize(library::ManualPageThumbnails::thumbnailSize);
    pages_->setItemDelegate(new PageThumbnailDelegate(pages_));
    pages_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed width leaves 19 pixels beyond the delegate's minimum of 96. The horizontal scroll
    // bar is off, so a wider item would be cut at the edge.
    pages_->setFixedWidth(115);
    pages_->setFrameShape(QFrame::NoFrame);
    pages_->setVisible(showPages_);
    // Rows count from 0 and pages from 1: a click on row 4 goes to page 5. refresh() does the
    // reverse when it selects the row for the current page.
    connect(pages_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (model_) {
            model_->goToPage(index.row() + 1);
        }
    });
    pdfView_ = new SoftwareManualPDFView(pdfPage_);
    pdfView_->setObjectName(manualIds::pdf);
    // A retry asked for inside the PDF view goes to retryReader(), whereas the button on the empty
    // page calls retry(). Keep the two apart when changing either.
    connect(pdfView_, &SoftwareManualPDFView::tryAgainRequested, this, [this] {
        if (model_) {
            model_->retryReader();
        }
    });
    pdfRow->addWidget(pages_);
    pdfRow->addWidget(pdfView_, 1);
    content_->addWidget(pdfPage_);

    textView_ = new ManualTextView(content_);
    content_->addWidget(textView_);

    loadingPage_ = new QWidget(content_);
    loadingPage_->setObjectName(manualIds::loading);
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->setSpacing(12);
    loading->addStretch(1);
    auto* progress = new QProgressBar(loadingPage_);
    // Equal minimum and maximum make Qt show a busy indicator, so no percentage has to be
    // supplied.
    progress->setRange(0, 0);
    progress->setFixedWidth(220);
    progress->setAccessibleName(QStringLiteral("Downloading manual\u2026"));
    auto* downloading = makeTextLabel(QStringLiteral("Downloading manual\u2026"), TextRole::body,
                                      TextStyle::primary, loadingPage_);
    auto* cancel = new TessarineButton(QStringLiteral("Cancel"), loadingPage_);
    cancel->setObjectName(manualIds::cancel);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (model_) {
            model_->cancel();
        }
    });
    loading->addWidget(progress, 0, Qt::AlignHCenter);
    loading->addWidget(downloading, 0, Qt::AlignHCenter);
    loading->addWidget(cancel, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    content_->addWidget(loadingPage_);

    emptyPage_ = new QWidget(content_);
    emptyPage_->setObjectName(manualIds::empty);
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->setContentsMargins(20, 20, 20, 20);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto* symbol = new SymbolImage(QStringLiteral("book.closed"), emptyPage_);
    symbol->setForegroundRole(QPalette::PlaceholderText);
    setSymbolSize(symbol, SymbolSize::extraLarge);
    // Created empty because the wording depends on the model's error. refresh() fills it whenever
    // the empty page is chosen.
    emptyMessage_ = makeTextLabel(QString(), TextRole::body, TextStyle::secondary, emptyPage_);
    emptyMessage_->setObjectName(manualIds::emptyMessage);
    emptyMessage_->setAlignment(Qt::AlignHCenter);
    emptyMessage_->setWordWrap(true);
    retry_ = new TessarineButton(QStringLiteral("Try Again"), emptyPage_);
    retry_->setObjectName(manualIds::retry);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (model_) {
            model_->retry();
        }
    });
    empty->addWidget(symbol, 0, Qt::AlignHCenter);
    empty->addWidget(emptyMessage_);
    empty->addWidget(retry_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    content_->addWidget(emptyPage_);
    return content_;
}

QWidget* SoftwareLibraryManualView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    // The message has a line of its own above the credit row and is hidden while empty, so the
    // footer takes less height when there is nothing to report.
    searchMessage_ = makeTextLabel(QString(), TextRole::subheadline, TextStyle::secondary, footer);
    searchMessage_->setObjectName(manualIds::searchMessage);
    searchMessage_->setWordWrap(true);
    column->addWidget(searchMessage_);
    auto* row = new QHBoxLayout();
    credit_ = makeTextLabel(QString(), TextRole::subheadline, TextStyle::secondary, footer);
    credit_->setObjectName(manualIds::credit);
    credit_->setWordWrap(true);
    // Title, tooltip and visibility are set in refresh(), as they depend on the manual. The click
    // handler can be connected once because openSource() looks up the address at that moment.
    source_ = makeLinkButton(QString(), QString(), TextRole::subheadline, footer);
    source_->setObjectName(manualIds::source);
    connect(source_, &QPushButton::clicked, this, [this] { openSource(); });
    // "this computer" stands for the original's Mac.
    private_ = makeTextLabel(QStringLiteral("Private \u2014 On This Computer"), TextRole::subheadline,
                             TextStyle::secondary, footer);
    private_->setObjectName(manualIds::privateNote);
    row->addWidget(credit_, 1);
    row->addWidget(source_);
    row->addWidget(private_);
    column->addLayout(row);
    return footer;
}

// Keeps the flag, the column and the button's help in step. Change the state through this method
// only, or the button will describe the wrong action.
void SoftwareLibraryManualView::setShowPages(bool shown) {
    showPages_ = shown;
    pages_->setVisible(shown);
    thumbnailsButton_->setToolTip(thumbnailsHelp(shown));
    thumbnailsButton_->setAccessibleName(thumbnailsHelp(shown));
}

// Rewrites the widgets from the model's state and may run any number of times. It is called on
// construction, on every changed signal and when the view is shown, so a step added here must
// tolerate repeated calls and must not overwrite what the user is typing.
void SoftwareLibraryManualView::refresh() {
    if (!model_) {
        return;
    }
    const library::SoftwareLibraryManualModel& model = *model_;
    const bool hasDocument = model.hasPdf();
    const bool hasText = model.text().has_value();
    // One value decides both the visible page and the matching tools, so header, navigation and
    // content can't disagree about the kind of manual.
    const ManualContent content = manualContent(hasDocument, hasText, model.loading());

    title_->setText(manualTitle(model.asset()));
    // The reader fills a window of its own (the library's manual sheet): the window is titled by the
    // manual it shows.
    window()->setWindowTitle(manualTitle(model.asset()));
    header_->setEnabled(manualHeaderEnabled(hasDocument, model.readingReady()));
    textFind_->setVisible(content == ManualContent::text);
    // The casts give the list a single element type. The buttons are of different classes, and a
    // braced list in a range for can't deduce a common base by itself.
    for (QWidget* tool : {static_cast<QWidget*>(thumbnailsButton_), static_cast<QWidget*>(zoomOut_),
                          static_cast<QWidget*>(zoomIn_), static_cast<QWidget*>(fit_)}) {
        tool->setVisible(content == ManualContent::pdf);
    }

    navigation_->setVisible(content == ManualContent::pdf);
    navigation_->setEnabled(model.readingReady());
    const int pageCount = model.pageCount();
    previous_->setEnabled(previousPageEnabled(model.page()));
    next_->setEnabled(nextPageEnabled(model.page(), pageCount));
    const QString pageText = QLocale().toString(model.page());
    // The field is left alone while it has focus. Otherwise a refresh after the first digit of 12
    // could replace the user's input before the second digit is typed.
    if (pageField_->text() != pageText && !pageField_->hasFocus()) {
        pageField_->setText(pageText);
    }
    pageCount_->setText(pageCountText(pageCount));
    // No focus check is needed here: typing updates the model first, so the texts already agree.
    // Skipping equal text also matters because setText() would move the cursor to the end in the
    // middle of an edit.
    if (search_->text() != model.searchText()) {
        search_->setText(model.searchText());
    }
    findNext_->setEnabled(findNextEnabled(model.searchText()));

    // Changed signals also arrive for things like page turns, so the thumbnails are reset only
    // when the reader is a different object. The stored pointer serves just for this comparison.
    if (model.reader().get() != thumbnailsDocument_) {
        thumbnailsDocument_ = model.reader().get();
        thumbnails_->setDocument(model.reader(), pageCount, devicePixelRatioF());
    }
    // Page 5 belongs to row 4. The comparison avoids scrolling the column when the right row is
    // already current, for example after a click on a thumbnail. Setting the current index doesn't
    // emit clicked, so this can't send the model to a page again.
    if (hasDocument && pages_->currentIndex().row() != model.page() - 1) {
        const QModelIndex shown = thumbnails_->index(model.page() - 1);
        pages_->setCurrentIndex(shown); // the column follows the page on screen
        pages_->scrollTo(shown);
    }

    switch (content) {
    case ManualContent::pdf:
        content_->setCurrentWidget(pdfPage_);
        break;
    case ManualContent::text:
        content_->setCurrentWidget(textView_);
        break;
    case ManualContent::loading:
        content_->setCurrentWidget(loadingPage_);
        break;
    case ManualContent::empty:
        content_->setCurrentWidget(emptyPage_);
        emptyMessage_->setText(manualEmptyMessage(model.error()));
        // Trying again needs a manual to load, so the button is hidden when the model has no
        // asset.
        retry_->setVisible(model.asset().has_value());
        break;
    }

    searchMessage_->setText(model.searchMessage());
    searchMessage_->setVisible(!model.searchMessage().isEmpty());
    // The footer's source kind selects between the link and the private note. Each is shown for
    // its own kind only, so the two never appear together.
    const ManualFooter footer = manualFooter(model.asset(), QString::fromStdString(model.archiveHost()));
    credit_->setText(footer.credit);
    source_->setVisible(footer.source == ManualFooter::Source::link);
    source_->setText(footer.linkTitle);
    source_->setToolTip(footer.url.toString());
    private_->setVisible(footer.source == ManualFooter::Source::personal);

    // Shown content is set up once laid out (the model does nothing when it already is).
    if ((content == ManualContent::pdf || content == ManualContent::text) && isVisible()) {
        model_->restoreReadingPosition();
    }
}

void SoftwareLibraryManualView::pageEntered() {
    if (!model_) {
        return;
    }
    // Typing has already given the model the number through setPage(), so the call without an
    // argument goes to that page.
    model_->goToPage();
    // refresh() skips the field while it has focus, which it normally has when Return is pressed,
    // so the result is written here. If 90 is entered and the model settles on 40, the field shows
    // 40.
    pageField_->setText(QLocale().toString(model_->page())); // the clamped page, also while editing
}

void SoftwareLibraryManualView::openSource() {
    // The asset is optional and is checked at click time, since the model may have changed after
    // the link was last refreshed.
    if (model_ && model_->asset()) {
        platform::openWebLink(context_.prompts(), model_->asset()->sourceURL, window());
    }
}

// The refresh in the constructor runs while the widget is still hidden and so skips restoring the
// reading position. By the time this event arrives isVisible() is true, and the second refresh can
// do it.
void SoftwareLibraryManualView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void SoftwareLibraryManualView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as when the window is minimised, and
    // leaves the download running. Only a hide made by the application itself counts as closing
    // the reader.
    if (!event->spontaneous() && model_) {
        model_->cancel(); // the reader left the screen: a download stops, tracking ends
    }
}
