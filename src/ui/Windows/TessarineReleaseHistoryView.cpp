/*
 * Shows release notes as one scrolling column of labels. The constructor loads the notes as
 * paragraphs, and entry classifies each of them and makes its label, sending body text through
 * bodyHtml for formatting. When no paragraphs come back, the constructor puts a placeholder in the
 * layout and returns before any scroll area is made.
 */
#include "ui/Windows/TessarineReleaseHistoryView.h"

#include <QLabel>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/Kit/EscapeCloses.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Windows/ReleaseHistory.h"

namespace {

using releaseHistory::Kind;

// A body paragraph: Markdown (raw HTML in it is not interpreted) with 4 points between lines.
QString bodyHtml(const QString& paragraph) {
    // Markdown has no way to state line spacing, so the text passes through a temporary document
    // that can hold it and leaves as HTML for the label.
    QTextDocument document;
    document.setMarkdown(releaseHistory::flowedBody(paragraph),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                         QTextDocument::MarkdownNoHTML));
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    // Merging changes the line height alone. Setting the format outright would drop what the
    // Markdown gave each block, such as list indents.
    cursor.mergeBlockFormat(spacing);
    return document.toHtml();
}

// The label is returned without a parent. Adding it to the column's layout gives it one, and with
// it an owner.
QLabel* entry(const ViewContext& context, const QString& paragraph) {
    const releaseHistory::Paragraph shown = releaseHistory::classify(paragraph);
    auto* label = new QLabel();
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    switch (shown.kind) {
    case Kind::heading:
        // Headings skip the Markdown step. Plain text also stops QLabel from guessing the format,
        // so a title with angle brackets appears as written.
        label->setTextFormat(Qt::PlainText);
        label->setText(shown.text);
        setTextRole(label, TextRole::largeTitle, FontDesign::standard, QFont::Bold);
        label->setAccessibleDescription(QStringLiteral("heading"));
        break;
    case Kind::subheading:
        label->setTextFormat(Qt::PlainText);
        label->setText(shown.text);
        setTextRole(label, TextRole::title2, FontDesign::standard, QFont::DemiBold);
        label->setContentsMargins(0, 12, 0, 0);
        label->setAccessibleDescription(QStringLiteral("heading"));
        break;
    case Kind::body:
        label->setTextFormat(Qt::RichText);
        label->setText(bodyHtml(shown.text));
        setTextRole(label, TextRole::body);
        // Links in the notes go to the desktop's browser, and only web links.
        QObject::connect(label, &QLabel::linkActivated, label, [context, label](const QString& link) {
            // The window is looked up at the click, because the label is not yet in one when this
            // connection is made.
            platform::openWebLink(context.prompts(), QUrl(link), label->window());
        });
        break;
    }
    return label;
}

} // namespace

QString TessarineReleaseHistoryView::bundledNotesPath() {
    return QStringLiteral(":/tessarine/RELEASES.md");
}

TessarineReleaseHistoryView::TessarineReleaseHistoryView(const ViewContext& context, const QString& notesPath,
                                                         QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tessarine Release History"));
    closeOnEscape(this);
    setAccessibleName(QStringLiteral("Tessarine for Yarrow Rozo release history"));
    setMinimumSize(460, 360);
    resize(760, 720);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    const QStringList paragraphs =
        releaseHistory::loadParagraphs(notesPath.isEmpty() ? bundledNotesPath() : notesPath);
    if (paragraphs.isEmpty()) {
        auto* box = new QVBoxLayout();
        box->setContentsMargins(24, 24, 24, 24);
        box->addWidget(
            new TessarineEmptyState(QStringLiteral("doc.text"), QStringLiteral("Release history unavailable"),
                                    QStringLiteral("The release history is missing from this app. "
                                                   "Rebuild or reinstall the complete application.")));
        layout->addLayout(box);
        return;
    }

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("release-history"));
    scroll_->setAccessibleName(QStringLiteral("Yarrow Rozo release history"));
    // The page follows the viewport's width, so long paragraphs wrap to the window instead of
    // running off to the side.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget();
    page->setBackgroundRole(QPalette::Window);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    // With the margins of 24 on either side, text is at most 652 wide.
    column->setMaximumWidth(700);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    for (const QString& paragraph : paragraphs) {
        stack->addWidget(entry(context, paragraph));
    }
    // Takes up spare height, so that short notes stay at the top instead of spreading out.
    stack->addStretch(1);
    centring->addStretch(0);
    // The column grows first, up to its maximum, and the spacers on both sides share what is left:
    // a page 760 wide leaves 30 on each side.
    centring->addWidget(column, 1);
    centring->addStretch(0);
    // The page was made without a parent; the scroll area owns it from here.
    scroll_->setWidget(page);
    layout->addWidget(scroll_);
}

TessarineReleaseHistoryView* makeReleaseHistoryWindow(const ViewContext& context) {
    return new TessarineReleaseHistoryView(context);
}
