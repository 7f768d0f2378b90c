/*
 * Draws one drive as a card and reports clicks through the callbacks it was given; it holds no
 * session and changes no disk itself. The constructor builds every widget once, and setState then
 * rewrites their texts, colours, visibility and enablement from a DriveRowState, leaving the
 * wording and the enablement rules to drivesPresenter. The one piece of state the row keeps for
 * itself is whether the details are expanded, which toggleDetails flips and setState only reads. A
 * refresh therefore never closes details that the user has opened.
 */
#include "ui/Panels/DriveRowView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Kit/LEDView.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Panels/DrivesPresenter.h"
#include "ui/Panels/PanelIdentifiers.h"

namespace {

// A drive row keeps its type at the normal text size at every text scale: the rows stay as
// compact as the design draws them, and the page around them grows.
void rowFont(QWidget* widget, TextRole role, std::optional<QFont::Weight> weight = std::nullopt,
             FontDesign design = FontDesign::standard) {
    setFixedTextRole(widget, role, design, weight);
}

// A one-line label that elides its text in the middle when it does not fit.
class MiddleElidedLabel final : public QLabel {
  public:
    using QLabel::QLabel;
    // A plain QLabel asks for the width of its whole text, so a long image name would force the
    // row wider. A minimum of 40 lets the layout shrink the label, and paintEvent then elides.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

  protected:
    // Replaces QLabel's own painting, and elides against the current width at each paint, so a
    // resize needs no extra handling. text() keeps the full name. The pen comes from the
    // foreground role, so palette and role changes still show.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    }
};

} // namespace

DriveLamp::DriveLamp(int driveNumber, const QString& title, const QColor& colour, QWidget* parent)
    : QWidget(parent), led_(new LEDView(false, colour)), title_(new QLabel(title)) {
    led_->setFixedSize(8, 8);
    title_->setTextFormat(Qt::PlainText);
    rowFont(title_, TextRole::caption);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(led_);
    row->addWidget(title_);
    // The name and the Active or Idle description sit on the lamp widget rather than on its title
    // label, so the two are read together.
    setAccessibleName(drivesPresenter::lampAccessibleLabel(driveNumber, title));
    // Runs the same path as later changes, so a new lamp starts with the LED off, a muted title
    // and the description "Idle".
    setActive(false);
}

void DriveLamp::setActive(bool active) {
    led_->setOn(active);
    title_->setForegroundRole(active ? QPalette::WindowText : QPalette::PlaceholderText);
    setAccessibleDescription(active ? QStringLiteral("Active") : QStringLiteral("Idle"));
}

// The LED holds the only copy of the state, so the lamp has no flag of its own that could drift
// from what is drawn.
bool DriveLamp::isActive() const {
    return led_->isOn();
}

// Takes over the callbacks and builds the row in the state of an empty drive. The button lambdas
// look up actions_ when clicked and skip an empty callback, because calling an empty std::function
// throws. The void() branch is there to give both sides of the conditional the same type.
DriveRowView::DriveRowView(int driveNumber, Actions actions, QWidget* parent)
    : CardFrame({10, TessarinePalette::panelMuted, TessarinePalette::border, 1, BorderPlacement::inside},
                parent),
      driveNumber_(driveNumber), actions_(std::move(actions)), name_(new MiddleElidedLabel),
      status_(new QLabel),
      read_(new DriveLamp(driveNumber, QStringLiteral("Read"), TessarinePalette::blue())),
      write_(new DriveLamp(driveNumber, QStringLiteral("Write"), TessarinePalette::amber())),
      choose_(new SecondaryAction(QStringLiteral("Insert\u2026"), QStringLiteral("folder"),
                                  [this] { actions_.choose ? actions_.choose() : void(); })),
      edit_(new SecondaryAction(QStringLiteral("Edit\u2026"), QStringLiteral("pencil"),
                                [this] { actions_.edit ? actions_.edit() : void(); })),
      eject_(new SecondaryAction(QStringLiteral("Eject"), QStringLiteral("eject"),
                                 [this] { actions_.eject ? actions_.eject() : void(); })),
      lock_(new SymbolLabel(QStringLiteral("Disk Image Editor is open \u00b7 guest disk access suspended"),
                            QStringLiteral("lock"))),
      details_(new QWidget), disclosure_(new QPushButton), path_(new QLabel), actionsMenu_(new QToolButton),
      reload_(nullptr) {
    // Prefix for the object names in this row. Drive 1 gives "tessarine-drive-1" for the card and
    // "tessarine-drive-1-name" for its name label, so names stay distinct between rows with
    // different numbers.
    const QString row = QStringLiteral("tessarine-drive-") + QString::number(driveNumber);
    setObjectName(row);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* tile = new CardFrame({8, TessarinePalette::accentMuted, {}, 0, BorderPlacement::inside});
    tile->setFixedSize(46, 48);
    auto* tileStack = new QVBoxLayout(tile);
    tileStack->setContentsMargins(0, 6, 0, 6);
    tileStack->setSpacing(4);
    auto* symbol = new SymbolImage(QStringLiteral("externaldrive"));
    rowFont(symbol, TextRole::title2);
    // The tile's blue, made readable on the tile in the appearance of the moment.
    setTextColour(symbol, TessarinePalette::blue());
    symbol->setAlignment(Qt::AlignCenter);
    auto* tileTitle = new QLabel(drivesPresenter::driveTitle(driveNumber));
    rowFont(tileTitle, TextRole::caption, QFont::DemiBold, FontDesign::monospaced);
    setTextColour(tileTitle, TessarinePalette::blue());
    tileTitle->setAlignment(Qt::AlignCenter);
    tileStack->addWidget(symbol, 0, Qt::AlignHCenter);
    tileStack->addWidget(tileTitle, 0, Qt::AlignHCenter);
    header->addWidget(tile);

    auto* names = new QVBoxLayout();
    names->setSpacing(4);
    name_->setObjectName(row + QStringLiteral("-name"));
    name_->setTextFormat(Qt::PlainText);
    rowFont(name_, TextRole::headline);
    status_->setObjectName(row + QStringLiteral("-status"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true); // an image problem takes more than a line
    rowFont(status_, TextRole::caption);
    // The status is a muted caption; an image problem shows in the warning colour (setState).
    setTextColour(status_, TessarinePalette::red());
    // Must follow setTextColour: the label rests in the muted role, and setState switches it to
    // WindowText when a problem has to stand out.
    status_->setForegroundRole(QPalette::PlaceholderText);
    names->addWidget(name_);
    names->addWidget(status_);
    // The names column alone has a stretch factor, so it takes the spare width while the lamps and
    // buttons keep to their own size.
    header->addLayout(names, 1);
    header->addSpacing(8);
    auto* lamps = new QVBoxLayout();
    lamps->setSpacing(4);
    read_->setObjectName(row + QStringLiteral("-read"));
    write_->setObjectName(row + QStringLiteral("-write"));
    lamps->addWidget(read_);
    lamps->addWidget(write_);
    header->addLayout(lamps);
    choose_->setObjectName(row + QStringLiteral("-choose"));
    edit_->setObjectName(row + QStringLiteral("-edit"));
    eject_->setObjectName(row + QStringLiteral("-eject"));
    // The visible text is the same in every row, so the accessible name is built from the drive
    // number to tell the rows apart.
    eject_->setAccessibleName(drivesPresenter::ejectAccessibleLabel(driveNumber));
    for (SecondaryAction* action : {choose_, edit_, eject_}) {
        rowFont(action, TextRole::body);
    }
    header->addWidget(choose_);
    header->addWidget(edit_);
    header->addWidget(eject_);
    stack->addLayout(header);

    lock_->setObjectName(row + QStringLiteral("-lock"));
    rowFont(lock_, TextRole::caption);
    lock_->setSecondaryStyle(true);
    stack->addWidget(lock_);

    auto* detailsRow = new QHBoxLayout(details_);
    detailsRow->setContentsMargins(0, 0, 0, 0);
    auto* detailsStack = new QVBoxLayout();
    detailsStack->setSpacing(8);
    disclosure_->setObjectName(row + QStringLiteral("-details"));
    disclosure_->setFlat(true);
    disclosure_->setText(QStringLiteral("Disk Details"));
    disclosure_->setAccessibleName(drivesPresenter::detailsAccessibleLabel(driveNumber));
    rowFont(disclosure_, TextRole::callout);
    connect(disclosure_, &QPushButton::clicked, this, &DriveRowView::toggleDetails);
    path_->setObjectName(row + QStringLiteral("-path"));
    path_->setTextFormat(Qt::PlainText);
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rowFont(path_, TextRole::caption);
    path_->setForegroundRole(QPalette::PlaceholderText);
    // Matches the initial expanded_ value of false. An explicit hide also keeps the path hidden
    // when its parent details_ is shown later, until toggleDetails shows it.
    path_->hide();
    detailsStack->addWidget(disclosure_, 0, Qt::AlignLeft);
    detailsStack->addWidget(path_);
    detailsRow->addLayout(detailsStack, 1);
    detailsRow->addSpacing(12);
    actionsMenu_->setObjectName(row + QStringLiteral("-actions"));
    actionsMenu_->setText(QStringLiteral("Actions"));
    rowFont(actionsMenu_, TextRole::callout);
    actionsMenu_->setIcon(TessarineSymbols::icon(QStringLiteral("ellipsis.circle"), QPalette::WindowText));
    actionsMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click opens the menu at once; the button has no action of its own.
    actionsMenu_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actionsMenu_);
    reload_ = menu->addAction(TessarineSymbols::icon(QStringLiteral("arrow.clockwise"), QPalette::WindowText),
                              QStringLiteral("Reload from File\u2026"));
    reload_->setObjectName(row + QStringLiteral("-reload"));
    // Only forwards the request. Any confirmation is up to the owner of the callback, and the
    // drives panel asks before it reloads.
    connect(reload_, &QAction::triggered, this, [this] { actions_.refresh ? actions_.refresh() : void(); });
    actionsMenu_->setMenu(menu);
    detailsRow->addWidget(actionsMenu_, 0, Qt::AlignTop);
    stack->addWidget(details_);
    // Must come last, since setState uses every widget, including reload_, which is null until the
    // menu is built. The default state has no image path, so Edit, Eject and the details start
    // hidden.
    setState({});
}

// Applies a complete state, so callers can send it repeatedly without tracking what changed. The
// presence of an image path alone decides whether the drive counts as mounted.
void DriveRowView::setState(const DriveRowState& state) {
    const bool mounted = state.imagePath.has_value();
    name_->setText(drivesPresenter::imageName(state.imagePath));
    // Loading comes first: while the file is read, neither the lamp activity nor an earlier image
    // problem reaches the status text.
    status_->setText(state.loading
                         ? QStringLiteral("Reading the disk image\u2026")
                         : drivesPresenter::statusText(state.activity, mounted, state.imageProblem));
    // The warning colour needs a mounted disk, a problem text and no read in progress. With a
    // problem set and loading true, the line stays muted to match the "Reading" text; once loading
    // is false, it switches to WindowText.
    const bool warns = !state.loading && mounted && !state.imageProblem.isEmpty();
    status_->setForegroundRole(warns ? QPalette::WindowText : QPalette::PlaceholderText);
    read_->setActive(state.activity.isReading);
    write_->setActive(state.activity.isWriting);
    // One call decides all four enabled flags, so the buttons and the reload menu entry follow the
    // same rules for editing, loading and a missing editor.
    const auto enabled =
        drivesPresenter::rowEnablement(mounted, state.editing, state.editorAvailable, state.loading);
    choose_->setText(drivesPresenter::chooseTitle(mounted));
    choose_->setAccessibleName(drivesPresenter::chooseAccessibleLabel(mounted, driveNumber_));
    choose_->setEnabled(enabled.choose);
    edit_->setVisible(mounted);
    edit_->setEnabled(enabled.edit);
    edit_->setToolTip(drivesPresenter::editHelp(state.editorAvailable));
    eject_->setVisible(mounted);
    eject_->setEnabled(enabled.eject);
    lock_->setVisible(state.editing);
    details_->setVisible(mounted);
    // Updated even while collapsed, so the path is current when the user opens the details. Its
    // visibility is left alone here.
    path_->setText(state.imagePath.value_or(QString()));
    reload_->setEnabled(enabled.reload);
    // Set here as well as in toggleDetails, because the setState call in the constructor is what
    // gives the button its first chevron and description.
    disclosure_->setIcon(TessarineSymbols::icon(
        expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QPalette::ButtonText));
    disclosure_->setAccessibleDescription(expanded_ ? QStringLiteral("Expanded")
                                                    : QStringLiteral("Collapsed"));
}

// Changes the path, chevron and description together, without waiting for the next setState.
// expanded_ outlives an eject, so a row left open shows the path of the next disk at once.
void DriveRowView::toggleDetails() {
    expanded_ = !expanded_;
    path_->setVisible(expanded_);
    disclosure_->setIcon(TessarineSymbols::icon(
        expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QPalette::ButtonText));
    disclosure_->setAccessibleDescription(expanded_ ? QStringLiteral("Expanded")
                                                    : QStringLiteral("Collapsed"));
}
