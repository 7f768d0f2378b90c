/*
 * Lays out the library's title and search box and keeps the search field in step with the model's
 * query text. Typing, the clear button and Escape all end in setSearchText(), while refresh()
 * carries the query's text back into the field. The two directions don't feed each other, because
 * textEdited is emitted for the user's edits and not when code sets the text.
 */
#include "ui/Library/LibraryHeader.h"

#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/FieldKeys.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/LibraryPresenter.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

// The search box's rounded, softly filled background.
class SearchBox final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // Fills the whole widget with the primary colour at 7 percent opacity and no outline; the
    // symbol, field and button are children and paint on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TessarinePalette::withOpacity(TessarinePalette::primary(), 0.07));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

LibraryHeader::LibraryHeader(library::SoftwareLibraryModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("library-header"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto* title =
        new SymbolLabel(QStringLiteral("Software Library"), QStringLiteral("books.vertical.fill"), this);
    title->setObjectName(QStringLiteral("library-title"));
    setTextRole(title, TextRole::title2, FontDesign::standard, QFont::DemiBold);
    row->addWidget(title);
    row->addSpacing(10);
    row->addStretch(1);

    auto* box = new SearchBox(this);
    box->setObjectName(QStringLiteral("library-search-box"));
    box->setMinimumWidth(230);
    box->setMaximumWidth(420);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 8, 8, 8);
    boxRow->setSpacing(7);
    auto* glass = new SymbolImage(QStringLiteral("magnifyingglass"), box);
    glass->setObjectName(QStringLiteral("library-search-symbol"));
    // The colour is looked up inside the callback, so each run takes the palette's value at that
    // moment instead of one captured when the header was built.
    followAppearance(glass, [glass] { glass->setColour(TessarinePalette::secondary()); });
    glass->setColour(TessarinePalette::secondary());
    // As large as the search text beside it.
    setTextRole(glass, TextRole::body);
    boxRow->addWidget(glass);
    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("library-search"));
    setTextRole(field_, TextRole::body);
    field_->setAccessibleName(QStringLiteral("Search software"));
    field_->setPlaceholderText(libraryPresenter::searchPlaceholder);
    field_->setFrame(false);
    // The box draws the field's background. Only the base colour is the field's own: its text and
    // placeholder colours stay the application's and follow a live appearance switch (a style sheet
    // would keep the ones it was set in).
    QPalette transparentBase;
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(transparentBase);
    field_->setMinimumWidth(340 - 60);
    // The field alone has a stretch factor, so it takes the spare width while the symbol and the
    // clear button keep their own size.
    boxRow->addWidget(field_, 1);
    clear_ = new QToolButton(box);
    clear_->setObjectName(QStringLiteral("library-search-clear"));
    clear_->setAutoRaise(true);
    clear_->setIcon(TessarineSymbols::icon(QStringLiteral("xmark.circle.fill"), QPalette::PlaceholderText));
    clear_->setToolTip(QStringLiteral("Clear search"));
    clear_->setAccessibleName(QStringLiteral("Clear search"));
    clear_->setCursor(Qt::ArrowCursor);
    setTextRole(clear_, TextRole::body);
    boxRow->addWidget(clear_);
    row->addWidget(box, 0);

    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setSearchText(text.toStdString()); });
    // Only the model's text is emptied here; the field itself follows when refresh() next runs.
    connect(clear_, &QToolButton::clicked, this, [this] { model_.setSearchText(std::string()); });
    // A first Escape in the field clears the search; with nothing to clear, Escape closes the window.
    handleEscapeInField(
        field_, [this] { return !field_->text().isEmpty(); },
        [this] {
            // Clearing from code emits no textEdited, so the model has to be told separately on
            // the next line.
            field_->clear();
            model_.setSearchText(std::string());
        });
    refresh();
}

void LibraryHeader::refresh() {
    const QString text = QString::fromStdString(model_.query().text);
    // setText() moves the cursor to the end and drops the selection and undo history, even for
    // equal text. When someone corrects "tetis" to "tetris" in the middle, the field already holds
    // the model's text, so the cursor stays where they were typing.
    if (field_->text() != text) {
        field_->setText(text);
    }
    // The button follows the query's text, not the field's, so it changes only when refresh()
    // runs.
    clear_->setVisible(!text.isEmpty());
}
