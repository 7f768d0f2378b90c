/*
 * Shows a push button that carries the chosen option's label and opens a menu of the options below
 * itself. The options and the selection are the shared state: a change to either goes through
 * rebuildMenu, which recreates the actions and the button text. A menu click travels from the
 * action to choose, then to setSelection, and ends in the activated signal. Label lookup and check
 * marks are free functions that need no widget. The button paints its own label and chevron, so
 * the size hints and paintEvent must agree on the same margins.
 */
#include "ui/Kit/TessarineMenuPicker.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "ui/Kit/TessarineSymbols.h"

namespace {

constexpr int rowSpacing = 6;
constexpr int sideMargin = 8;

// Menu texts are shown as they are: an ampersand is not a mnemonic.
QString menuText(const QString& label) {
    // Menus and buttons read a single ampersand as a shortcut marker and show a doubled one as one
    // character: "Copy & Move" is passed on as "Copy && Move".
    return QString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

QString defaultMissingLabel(const QVariant&) {
    return QStringLiteral("None");
}

QString menuPickerLabel(const QList<MenuPickerOption>& options, const QVariant& selection,
                        const MissingLabel& missingLabel) {
    for (const MenuPickerOption& option : options) {
        if (option.value == selection) {
            return option.label;
        }
    }
    // Calling an empty std::function would throw, so an empty missingLabel falls back to the
    // default text.
    return missingLabel ? missingLabel(selection) : defaultMissingLabel(selection);
}

QList<bool> menuPickerChecks(const QList<MenuPickerOption>& options, const QVariant& selection) {
    QList<bool> checks;
    for (const MenuPickerOption& option : options) {
        // Options with equal values are all checked: values 1, 2, 1 with selection 1 give true,
        // false, true, while menuPickerLabel takes the first match.
        checks << (option.value == selection);
    }
    return checks;
}

TessarineMenuPicker::TessarineMenuPicker(const QString& title, QList<MenuPickerOption> options,
                                         QVariant selection, MissingLabel missingLabel, QWidget* parent)
    : QPushButton(parent), title_(title), options_(std::move(options)), selection_(std::move(selection)),
      missingLabel_(missingLabel ? std::move(missingLabel) : MissingLabel(defaultMissingLabel)),
      menu_(new QMenu(this)) {
    setAccessibleName(title_);
    setToolTip(QString());
    connect(this, &QPushButton::clicked, this, &TessarineMenuPicker::openMenu);
    rebuildMenu();
}

// Keeps the selection and emits nothing. If no new option has the selected value, the button shows
// the missing label.
void TessarineMenuPicker::setOptions(QList<MenuPickerOption> options) {
    options_ = std::move(options);
    rebuildMenu();
}

void TessarineMenuPicker::setSelection(const QVariant& selection) {
    // QVariant can compare equal across types, such as the integer 1 and the double 1.0, so the
    // type is compared too and a change of type is still stored and announced.
    if (selection_ == selection && selection_.typeId() == selection.typeId()) {
        return;
    }
    selection_ = selection;
    rebuildMenu();
    emit selectionChanged(selection_);
}

QString TessarineMenuPicker::currentLabel() const {
    return menuPickerLabel(options_, selection_, missingLabel_);
}

void TessarineMenuPicker::choose(int index) {
    if (index < 0 || index >= options_.size()) {
        return;
    }
    // A copy, because a slot on selectionChanged may call setOptions and replace the list before
    // activated is emitted. Choosing the current option again skips selectionChanged but still
    // emits activated.
    const QVariant value = options_[index].value;
    setSelection(value);
    emit activated(value);
}

void TessarineMenuPicker::rebuildMenu() {
    // Clearing deletes the actions the menu owns, so action pointers taken from pickerMenu() must
    // not be kept across a rebuild.
    menu_->clear();
    const QList<bool> checks = menuPickerChecks(options_, selection_);
    const QIcon checkmark = TessarineSymbols::icon(QStringLiteral("checkmark"), QPalette::Text);
    for (int index = 0; index < options_.size(); ++index) {
        QAction* action = menu_->addAction(menuText(options_[index].label));
        action->setCheckable(true);
        action->setChecked(checks[index]);
        action->setIconVisibleInMenu(true);
        if (checks[index]) {
            action->setIcon(checkmark);
        }
        connect(action, &QAction::triggered, this, [this, index] { choose(index); });
    }
    setText(menuText(currentLabel()));
    updateGeometry();
    update();
}

void TessarineMenuPicker::openMenu() {
    rebuildMenu();
    menu_->setMinimumWidth(width());
    // popup returns at once; the choice arrives later through the triggered connections made in
    // rebuildMenu.
    menu_->popup(mapToGlobal(QPoint(0, height())));
}

QSize TessarineMenuPicker::sizeHint() const {
    const QFontMetrics metrics(font());
    const int chevron = metrics.height();
    // Starts from the current label because a missing label can be wider than every option. Taking
    // the widest text keeps the hint steady when another option is chosen.
    int widest = metrics.horizontalAdvance(currentLabel());
    for (const MenuPickerOption& option : options_) {
        widest = std::max(widest, metrics.horizontalAdvance(option.label));
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    // With a font height of 16 and a widest label of 80, the content is 16 + 80 + 6 + 16 = 118
    // wide, before the style adds its frame.
    const QSize content(sideMargin * 2 + widest + rowSpacing + chevron, metrics.height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

QSize TessarineMenuPicker::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    QStyleOptionButton option;
    initStyleOption(&option);
    // Room for a heavily shortened label, so a layout may squeeze the button well below its size
    // hint; paintEvent elides the text to fit.
    const QSize content(sideMargin * 2 + metrics.horizontalAdvance(QStringLiteral("M…M")) + rowSpacing +
                            metrics.height(),
                        metrics.height());
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void TessarineMenuPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws just the bevel from this option; the label and chevron are painted
    // separately below.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect content = rect().adjusted(sideMargin, 0, -sideMargin, 0);
    const QFontMetrics metrics(font());
    const int chevron = metrics.height();
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    const QRect textRect(content.left(), content.top(), content.width() - chevron - rowSpacing,
                         content.height());
    painter.setPen(colour);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(currentLabel(), Qt::ElideMiddle, textRect.width()));
    const QPixmap image = TessarineSymbols::pixmap(QStringLiteral("chevron.up.chevron.down"), chevron * 3 / 4,
                                                   colour, devicePixelRatioF());
    // QRect::right() is the last pixel inside, hence the + 1. In a button 120 wide with font
    // height 16, content ends at 111 and the 12-pixel chevron covers 100 to 111.
    painter.drawPixmap(content.right() - chevron * 3 / 4 + 1,
                       content.top() + (content.height() - chevron * 3 / 4) / 2, image);
}
