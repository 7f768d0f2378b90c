/*
 * Builds the text manual's view and runs its find bar. Typing, Return and the arrows all end in
 * findAgain, which searches from the text widget's own cursor; that cursor is the only record of
 * the current match. Each search updates the status label through showFindStatus. Scrolling is
 * passed on to one observer, which may be set after construction.
 */
#include "ui/Library/Manual/ManualTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Kit/FieldKeys.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ManualReaderPresenter.h"

namespace {

// The button shows just an icon, so the label serves as both its tool tip and its name for screen
// readers.
QToolButton* findArrow(const QString& symbol, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(TessarineSymbols::icon(symbol, QPalette::WindowText));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    return button;
}

} // namespace

ManualTextView::ManualTextView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    findBar_ = new QWidget(this);
    findBar_->setObjectName(manualIds::textFindBar);
    findBar_->setAutoFillBackground(true);
    findBar_->setBackgroundRole(QPalette::Window);
    auto* bar = new QHBoxLayout(findBar_);
    bar->setContentsMargins(10, 6, 10, 6);
    findField_ = new QLineEdit(findBar_);
    findField_->setObjectName(manualIds::textFindField);
    findField_->setPlaceholderText(QStringLiteral("Find"));
    findField_->setAccessibleName(QStringLiteral("Find in text"));
    findField_->setClearButtonEnabled(true);
    handleEscapeInField(
        findField_, [] { return true; }, [this] { closeFindBar(); });
    handleReturnInField(findField_, [this](Qt::KeyboardModifiers modifiers) {
        findAgain(modifiers.testFlag(Qt::ShiftModifier));
    });
    auto* previous = findArrow(QStringLiteral("chevron.left"), QStringLiteral("Previous match"), findBar_);
    auto* next = findArrow(QStringLiteral("chevron.right"), QStringLiteral("Next match"), findBar_);
    findStatus_ = makeTextLabel(QString(), TextRole::callout, TextStyle::secondary, findBar_);
    findStatus_->setObjectName(manualIds::textFindStatus);
    auto* done = new TessarineButton(QStringLiteral("Done"), findBar_);
    done->setObjectName(manualIds::textFindDone);
    bar->addWidget(findField_, 1);
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(findStatus_);
    bar->addWidget(done);
    // Starts hidden; the layout gives a hidden bar no room, so the text fills the view until
    // showFindBar.
    findBar_->hide();
    layout->addWidget(findBar_);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(manualIds::text);
    text_->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own and would overwrite these.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFrameShape(QFrame::NoFrame);
    setTextRole(text_, TextRole::body, FontDesign::monospaced);
    text_->document()->setDocumentMargin(18);
    text_->setBackgroundRole(QPalette::Base);
    text_->setAccessibleName(QStringLiteral("Readme and instructions"));
    layout->addWidget(text_, 1);

    // textEdited reports the user's edits but not setText, so filling the field from code starts
    // no search.
    connect(findField_, &QLineEdit::textEdited, this, [this] { findAsTyped(); });
    connect(previous, &QToolButton::clicked, this, [this] { findAgain(true); });
    connect(next, &QToolButton::clicked, this, [this] { findAgain(false); });
    connect(done, &QPushButton::clicked, this, [this] { closeFindBar(); });
    // The observer is read at each scroll, not captured here, so it can be replaced or absent at
    // any time.
    connect(text_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (positionObserver_) {
            positionObserver_();
        }
    });
}

// Replacing the text also puts the cursor back at the start, so the next find begins there. The
// status is cleared because it described the old text.
void ManualTextView::showText(const QString& text) {
    text_->setPlainText(text); // always plain text: the manual's bytes are never read as markup
    findStatus_->clear();
}

void ManualTextView::showFindBar() {
    findBar_->show();
    findField_->setFocus(Qt::ShortcutFocusReason);
    // A search kept from last time is selected, so typing replaces it.
    findField_->selectAll();
}

// Answers whether the text is on screen, not whether it is longer than the view: a short visible
// text gives true.
bool ManualTextView::isScrollable() const {
    return text_->isVisible();
}

// Holds a single observer: a second call replaces the first, and an empty function ends the
// reports.
void ManualTextView::observePosition(std::function<void()> changed) {
    positionObserver_ = std::move(changed);
}

void ManualTextView::findAsTyped() {
    // Typing refines the search from where the current match starts.
    QTextCursor cursor = text_->textCursor();
    // Drops the selection but keeps its start. In "abc abc", typing "ab" selects the first two
    // letters; adding "c" then searches from 0 and extends that match. From the end of the
    // selection it would jump to the second "abc".
    cursor.setPosition(cursor.selectionStart());
    text_->setTextCursor(cursor);
    findAgain(false);
}

bool ManualTextView::findAgain(bool backwards) {
    const QString needle = findField_->text();
    // An empty field has nothing to find, so the result is false, yet the status stays blank
    // instead of saying "Not found".
    if (needle.isEmpty()) {
        showFindStatus(true);
        return false;
    }
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Starts past the current selection, or before it when going backwards, so repeated calls step
    // from match to match. Without the case flag, letter case is ignored.
    bool found = text_->find(needle, flags);
    if (!found) {
        // Wraps once, from the opposite end. A sole match is found again this way and counts as
        // found. If the second search fails too, the old selection is gone and the cursor stays at
        // that end.
        QTextCursor wrap = text_->textCursor();
        wrap.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        text_->setTextCursor(wrap);
        found = text_->find(needle, flags);
    }
    showFindStatus(found);
    return found;
}

void ManualTextView::showFindStatus(bool found) {
    findStatus_->setText(textFindStatus(found));
}

// The field keeps its text for the next showFindBar. Focus goes to the text, so the keyboard can
// scroll it at once.
void ManualTextView::closeFindBar() {
    findBar_->hide();
    findStatus_->clear();
    text_->setFocus(Qt::OtherFocusReason);
}
