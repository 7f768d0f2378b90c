/*
 * Builds the About window as one column and keeps the window's size fixed to what that column
 * needs. The constructor fits it once, and event() fits it again on later layout requests and on
 * showing. Each fit first chooses how the two actions stand, then measures the height, since that
 * choice changes it. The release history is opened through the window registry, while the notices
 * sheet is a child of this view, followed by a weak pointer so that a second request finds the
 * open one.
 */
#include "ui/Windows/TessarineAboutView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/Kit/Divider.h"
#include "ui/Kit/EscapeCloses.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Windows/AboutTexts.h"
#include "ui/Windows/CreditsAndNoticesSheet.h"

namespace {

// Word wrap makes a label's height depend on its width, which is why fitToContent() asks the
// layout for a height at a given width.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Only the notices path is settled here; the file is read when the sheet is made. The callbacks
// copy the context, since they run after the caller's reference may be gone.
TessarineAboutView::TessarineAboutView(const ViewContext& context, const QString& noticesPath,
                                       QWidget* parent)
    : QWidget(parent), noticesPath_(noticesPath.isEmpty() ? aboutTexts::bundledNoticesPath() : noticesPath),
      version_(makeTextLabel(aboutTexts::applicationVersionLine(), TextRole::body, TextStyle::secondary)),
      releaseHistory_(new SecondaryAction(QStringLiteral("Release History…"),
                                          QStringLiteral("clock.arrow.circlepath"),
                                          [context] { context.windows().open(windowId::releaseHistory); })),
      notices_(new SecondaryAction(QStringLiteral("Credits and Notices…"),
                                   QStringLiteral("person.text.rectangle"), [this] { showNotices(); })) {
    setWindowTitle(aboutTexts::windowTitle);
    closeOnEscape(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);

    auto* icon = new QLabel();
    // Rendered for the screen's pixel ratio: at 2 the pixmap has 224 by 224 pixels but still fills
    // 112 by 112 points.
    icon->setPixmap(
        QIcon(QStringLiteral(":/tessarine/AppIcon.svg")).pixmap(QSize(112, 112), devicePixelRatioF()));
    icon->setFixedSize(112, 112);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(centred(makeTextLabel(QStringLiteral("Tessarine for Yarrow Rozo"), TextRole::title2,
                                            TextStyle::primary, nullptr, QFont::Bold)));
    column->addWidget(centred(version_));
    column->addWidget(centred(makeTextLabel(
        QStringLiteral("Tessarine speaks the disk and device protocol of an earlier open-source project. "
                       "Thanks to its author and to everyone who contributed to it."),
        TextRole::body, TextStyle::primary)));

    // The link is shown only when the build names the earlier project's repository: a link that
    // leads nowhere is left out rather than greyed.
    const QString projectUrl = aboutTexts::originalProjectUrl();
    auto* link = new QLabel();
    link->setObjectName(QStringLiteral("tessarine-about-project-link"));
    link->setTextFormat(Qt::RichText);
    // Escaping keeps an "&" or a quote in the address from breaking the href attribute.
    link->setText(
        QStringLiteral("<a href=\"%1\">Original Tessarine project</a>").arg(projectUrl.toHtmlEscaped()));
    link->setHidden(projectUrl.isEmpty());
    link->setAlignment(Qt::AlignCenter);
    setTextRole(link, TextRole::body);
    // The label does not open links itself but emits this signal, so that opening goes through the
    // context's prompts.
    connect(link, &QLabel::linkActivated, this, [this, context](const QString& url) {
        platform::openWebLink(context.prompts(), QUrl(url), window());
    });
    column->addWidget(link);

    column->addWidget(new Divider);
    column->addWidget(centred(makeTextLabel(QStringLiteral("Designed and sponsored by Quenbury."),
                                            TextRole::callout, TextStyle::primary)));

    // Side by side, or one above the other when the text size makes them wider than the window.
    actions_ = new QBoxLayout(QBoxLayout::LeftToRight);
    // actions_ has no parent yet; adding it to the column below also makes both actions children
    // of this view.
    actions_->addWidget(releaseHistory_, 0, Qt::AlignCenter);
    actions_->addWidget(notices_, 0, Qt::AlignCenter);
    column->addLayout(actions_);
    column->setAlignment(actions_, Qt::AlignHCenter);
    // Has to be set before fitToContent(), which uses column_ and actions_ without checking them.
    column_ = column;
    fitToContent();
}

bool TessarineAboutView::event(QEvent* event) {
    // Fitted again whenever the texts are laid out anew, and once more as the window is about to be
    // mapped (its children took their final fonts as they were shown): a window manager need not
    // follow a fixed size changed after the window is on the screen.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        fitToContent();
    }
    return QWidget::event(event);
}

void TessarineAboutView::fitToContent() {
    // 520 points wide; the height follows the content.
    constexpr int width = 520;
    const QMargins margins = column_->contentsMargins();
    const int available = width - margins.left() - margins.right();
    // With margins of 28, 520 leaves 464. The row inherits the column's spacing of 14, so actions
    // 220 and 230 wide just fit, while 240 and 230 need 484 and are stacked.
    const bool sideBySide = aboutTexts::actionsSideBySide(available, releaseHistory_->sizeHint().width(),
                                                          notices_->sizeHint().width(), actions_->spacing());
    const QBoxLayout::Direction direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (actions_->direction() != direction) {
        actions_->setDirection(direction);
    }
    // Takes the full width rather than `available`, because the layout accounts for its own
    // margins.
    const int height = column_->hasHeightForWidth() ? column_->heightForWidth(width) : sizeHint().height();
    // Resizing can lead to another layout request, which calls this again; leaving an equal size
    // alone lets that settle.
    if (size() != QSize(width, height)) {
        setFixedSize(width, height);
    }
}

void TessarineAboutView::showNotices() {
    // The pointer clears itself when the sheet is deleted, so this holds only while one exists.
    if (sheet_) {
        sheet_->raise();
        return;
    }
    sheet_ = new CreditsAndNoticesSheet(noticesPath_, this);
    // Without this a closed sheet would stay alive but hidden, and the next call would merely
    // raise it instead of showing a new one.
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, leaving the sheet modal to this window.
    sheet_->open();
}

TessarineAboutView* makeAboutWindow(const ViewContext& context) {
    // Made without a parent, so the caller has to take ownership; with no path given, the bundled
    // notices are used.
    return new TessarineAboutView(context);
}
