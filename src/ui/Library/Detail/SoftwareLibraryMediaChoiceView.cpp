/*
 * Runs a modal choice of one file from several candidates. A change in the list updates
 * selection_, which in turn enables or disables Continue. The buttons and the keyboard end in the
 * accept and reject overrides, which call the owner's two callbacks. The owner ends the sheet
 * through close, which leaves the cancel callback out.
 */
#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Kit/SymbolLabel.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/DetailStyle.h"

using detailStyle::Text;

namespace startingMedia {
QString title() {
    return QStringLiteral("Choose Starting Media");
}
QString explanation() {
    return QStringLiteral(
        "This collection has more than one possible starting file. Choose the one described "
        "by its loading instructions.");
}
bool continueEnabled(const std::optional<std::string>& selection) {
    return selection.has_value();
}
} // namespace startingMedia

SoftwareLibraryMediaChoiceView::SoftwareLibraryMediaChoiceView(library::LibraryMediaChoice choice,
                                                               std::function<void(std::string)> choose,
                                                               std::function<void()> cancel, QWidget* parent)
    : QDialog(parent), choice_(std::move(choice)), choose_(std::move(choose)),
      cancelAction_(std::move(cancel)), list_(new QListWidget(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      continue_(new QPushButton(QStringLiteral("Continue"), this)) {
    setObjectName(detailId::startingMediaSheet);
    setWindowTitle(startingMedia::title());
    setFixedWidth(520);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(16);
    // The dialog is held at the size its layout asks for, so the user cannot resize it.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    SymbolLabel* heading =
        detailStyle::symbolLabel(startingMedia::title(), QStringLiteral("externaldrive"), Text::title2, this);
    detailStyle::apply(heading->textLabel(), Text::title2, false, QFont::DemiBold);
    stack->addWidget(heading);
    stack->addWidget(detailStyle::label(startingMedia::explanation(), Text::callout, false, this));

    list_->setObjectName(detailId::startingMedia);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list fills the sheet's width less the two side margins of 24: 520 - 48 = 472.
    list_->setFixedSize(520 - 48, 240);
    // Paths are shown whole and scroll sideways, since shortened ones could look alike.
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (const CompanionLibraryDisk& candidate : choice_.candidates) {
        auto* item = new QListWidgetItem(QString::fromStdString(candidate.path), list_);
        // The path is also stored as item data, and the selection handler reads it from there, so
        // the visible text could change without altering what is handed on.
        item->setData(Qt::UserRole, QString::fromStdString(candidate.path));
    }
    // The handler also covers a cleared selection: selection_ becomes empty and Continue is
    // disabled again.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = list_->selectedItems();
        selection_ = chosen.isEmpty()
                         ? std::nullopt
                         : std::optional(chosen.first()->data(Qt::UserRole).toString().toStdString());
        continue_->setEnabled(startingMedia::continueEnabled(selection_));
    });
    stack->addWidget(list_);

    QLabel* instructions = detailStyle::label(QString::fromStdString(choice_.release.setup.instructions),
                                              Text::callout, true, this);
    // At most six lines of the instructions.
    instructions->setMaximumHeight(QFontMetrics(instructions->font()).lineSpacing() * 6);
    // Text beyond the height limit is cut off, and top alignment makes sure that the first lines
    // are the ones that remain.
    instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(instructions);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(continue_);
    stack->addLayout(buttons);
    // Push buttons in a dialog are auto-default unless told otherwise, so a focused Cancel would
    // take the Return key from Continue.
    cancel_->setAutoDefault(false);
    continue_->setDefault(true);
    continue_->setEnabled(false);
    // Both connections name the QDialog slots, but these are virtual, so the overrides below run.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(continue_, &QPushButton::clicked, this, &QDialog::accept);
}

void SoftwareLibraryMediaChoiceView::accept() {
    // Return lands here too: nothing happens until a candidate is chosen.
    if (selection_ && choose_) {
        choose_(*selection_);
    }
}

// Escape and the window's close button arrive here as well as Cancel. The callback runs before the
// sheet is hidden, so the owner may call close from inside it.
void SoftwareLibraryMediaChoiceView::reject() {
    if (!closing_ && cancelAction_) {
        cancelAction_();
    }
    QDialog::reject();
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer would go by way of
// reject and run the cancel callback. The flag is never reset, so a closed sheet is not meant to
// be opened again.
void SoftwareLibraryMediaChoiceView::close() {
    closing_ = true;
    QDialog::reject();
}
