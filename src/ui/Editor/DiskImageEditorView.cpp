/*
 * Builds the editor window's controls once and from then on redraws them from the model. Clicks go
 * straight to the model's operations; the model's change signals come back and run refresh(),
 * which sets texts, visibility and enabled states in one pass. Requests for a sheet take a second
 * path through updateSheets(), which opens, replaces or removes sheets by comparing request ids.
 * The widgets must all exist before the model is connected and the first refresh runs, because
 * both use the member pointers without checking them.
 */
#include "ui/Editor/DiskImageEditorView.h"

#include "ui/Editor/DiskEditorFileTable.h"
#include "ui/Editor/DiskEditorImportSheet.h"
#include "ui/Editor/DiskEditorInformationSheet.h"
#include "ui/Editor/DiskEditorMoveSheet.h"
#include "ui/Editor/DiskEditorNameSheet.h"
#include "ui/Editor/EditorPresenter.h"
#include "ui/Editor/EditorStyle.h"

#include "editor/DiskImageEditorModel.h"

#include "ui/Editor/EditorIdentifiers.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using editorStyle::Text;

namespace {

QWidget* divider(Qt::Orientation orientation = Qt::Horizontal) {
    auto* line = new Divider(orientation);
    // Only the upright line, used between button groups, gets a fixed height; horizontal ones are
    // sized by the layout that holds them.
    if (orientation == Qt::Vertical)
        line->setFixedHeight(22);
    return line;
}

// The colour is drawn into the pixmap, so the label keeps the colour it was built with. It has no
// parent here; the layout it is added to gives it one.
QLabel* symbolLabel(const QString& symbol, const QColor& colour, int size) {
    auto* label = new QLabel;
    label->setPixmap(TessarineSymbols::pixmap(symbol, size, colour));
    return label;
}

// Closes a sheet that no longer matches the model's request.
template <typename Sheet> void dismiss(QPointer<Sheet>& sheet) {
    if (!sheet)
        return;
    // The member is cleared before the sheet is hidden, so anything that hiding sets off already
    // sees no sheet, and a replacement can be opened at once. Deletion waits for the event loop
    // because the call may come from a button inside this very sheet.
    Sheet* going = sheet;
    sheet = nullptr;
    going->hide();
    going->deleteLater();
}

} // namespace

DiskImageEditorView::DiskImageEditorView(DiskImageEditorModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(editorId::view);
    setMinimumSize(760, 440);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildActionBar());
    layout->addWidget(divider());
    layout->addWidget(buildHeader());
    layout->addWidget(divider());
    table_ = new DiskEditorFileTable(model, this);
    editorStyle::apply(table_, Text::body);
    // The table has the only stretch factor, so it takes the spare height and the bars around it
    // keep their own.
    layout->addWidget(table_, 1);
    buildMessages(layout);
    layout->addWidget(divider());
    layout->addWidget(buildFooter());
    layout->addWidget(divider());
    layout->addWidget(buildBottomBar());
    // Without a model nothing is connected and refresh() returns at once, which leaves the labels
    // empty and the controls as built.
    if (model)
        connectModel(model);
    refresh();
}

QWidget* DiskImageEditorView::buildActionBar() {
    auto* actionBar = new QWidget(this);
    auto* bar = new QHBoxLayout(actionBar);
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(8);
    // Buttons within a group stand 4 apart, while the bar itself puts 8 between its items, so the
    // groups can be told apart.
    auto group = [&](std::initializer_list<QToolButton*> buttons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        for (QToolButton* button : buttons)
            row->addWidget(button);
        bar->addLayout(row);
    };
    back_ = action(QStringLiteral("Back"), QStringLiteral("chevron.left"), editorId::back);
    up_ = action(QStringLiteral("Up"), QStringLiteral("arrow.up"), editorId::up);
    refresh_ = action(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"), editorId::refresh);
    import_ =
        action(QStringLiteral("Import"), QStringLiteral("square.and.arrow.down"), editorId::importAction);
    export_ = action(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), editorId::exportAction);
    newFolder_ =
        action(QStringLiteral("New Folder"), QStringLiteral("folder.badge.rozo"), editorId::newFolder);
    rename_ = action(QStringLiteral("Rename"), QStringLiteral("pencil"), editorId::rename);
    move_ = action(QStringLiteral("Move To…"), QStringLiteral("folder"), editorId::move);
    // Replaces the tooltip that action() set from the title; the accessible name stays the plain
    // title.
    move_->setToolTip(
        QStringLiteral("Move To…\nMove selected regular files to another folder in this OS-9 image."));
    delete_ = action(QStringLiteral("Delete"), QStringLiteral("trash"), editorId::deleteAction);
    info_ = action(QStringLiteral("Info"), QStringLiteral("info.circle"), editorId::info);
    undo_ = action(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), editorId::undo);
    undo_->setToolTip(QStringLiteral("Undo disk edit"));
    // Set after action() has given the button its text, because setText() on a Qt button
    // overwrites the shortcut. Qt maps Qt::CTRL to the Command key on macOS. A disabled button
    // does not react to its shortcut, so undo and redo obey the states set in refresh().
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = action(QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"), editorId::redo);
    redo_->setToolTip(QStringLiteral("Redo disk edit"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    group({back_, up_, refresh_});
    bar->addWidget(divider(Qt::Vertical));
    group({import_, export_, newFolder_, rename_, move_, delete_, info_});
    // The stretch may shrink to nothing in a narrow window; this fixed gap still keeps undo and
    // redo apart from the file actions.
    bar->addSpacing(12);
    bar->addStretch(1);
    group({undo_, redo_});
    return actionBar;
}

QWidget* DiskImageEditorView::buildHeader() {
    const QColor ink = palette().color(QPalette::ButtonText);
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(symbolLabel(QStringLiteral("externaldrive"), ink, 16));
    name_ = editorStyle::label(QString(), Text::headline);
    name_->setObjectName(editorId::nameTitle);
    nameRow->addWidget(name_, 1);
    lines->addLayout(nameRow);
    // The volume picker with its title, "Volume", shown before it and read with it.
    volumeRow_ = new QWidget(header);
    // Title and picker share one row widget, so refresh() can hide both with a single call when
    // there is no choice of volume.
    auto* volumeLine = new QHBoxLayout(volumeRow_);
    volumeLine->setContentsMargins(0, 0, 0, 0);
    volumeLine->setSpacing(6);
    auto* volumeTitle = editorStyle::label(QStringLiteral("Volume"), Text::callout);
    volumeTitle->setObjectName(editorId::volumeTitle);
    volume_ = new QComboBox(header);
    volume_->setObjectName(editorId::volume);
    volume_->setAccessibleName(QStringLiteral("Volume"));
    volume_->setMaximumWidth(420);
    volume_->setToolTip(QStringLiteral(
        "Choose a filesystem within this image. Other volumes and unrecognized regions stay unchanged."));
    volumeTitle->setBuddy(volume_);
    volumeLine->addWidget(volumeTitle);
    volumeLine->addWidget(volume_);
    volumeLine->addStretch(1);
    lines->addWidget(volumeRow_);
    path_ = editorStyle::label(QString(), Text::callout, true);
    editorStyle::apply(path_, Text::callout, true);
    path_->setObjectName(editorId::path);
    lines->addWidget(path_);
    auto* contextRow = new QHBoxLayout;
    contextRow->setSpacing(4);
    contextRow->addWidget(
        symbolLabel(QStringLiteral("lock.fill"), palette().color(QPalette::PlaceholderText), 11));
    context_ = editorStyle::label(QString(), Text::caption, true);
    context_->setObjectName(editorId::context);
    contextRow->addWidget(context_, 1);
    lines->addLayout(contextRow);
    preserved_ = editorStyle::label(QString(), Text::caption, true);
    preserved_->setObjectName(editorId::preservedData);
    preserved_->setToolTip(
        QStringLiteral("Other volumes and extra data are preserved. Total, Used and Free describe "
                       "only the selected filesystem."));
    lines->addWidget(preserved_);
    headerRow->addLayout(lines, 1);
    // The text never changes; refresh() only shows or hides the label as the model reports
    // changes.
    unapplied_ = editorStyle::label(QStringLiteral("Unapplied changes"), Text::caption, true);
    unapplied_->setObjectName(editorId::unapplied);
    headerRow->addWidget(unapplied_, 0, Qt::AlignTop);
    progress_ = new QProgressBar(header);
    progress_->setObjectName(editorId::progress);
    progress_->setAccessibleName(QStringLiteral("Working with disk image"));
    // An equal minimum and maximum of 0 makes Qt show a moving busy indicator instead of a
    // percentage, since no progress value is available here.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 12);
    headerRow->addWidget(progress_, 0, Qt::AlignTop);
    return header;
}

// Adds two rows below the table: an error with its Dismiss button, and a plain notice. refresh()
// shows one of them at most, and hidden rows take no height from the table.
void DiskImageEditorView::buildMessages(QVBoxLayout* layout) {
    errorRow_ = new QWidget(this);
    errorRow_->setObjectName(editorId::error);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(12, 12, 12, 12);
    auto* warning = symbolLabel(QStringLiteral("exclamationmark.triangle"), QColor(0xD7, 0x3A, 0x32), 14);
    errorLayout->addWidget(warning, 0, Qt::AlignTop);
    error_ = editorStyle::label(QString(), Text::callout);
    error_->setObjectName(editorId::errorText);
    error_->setWordWrap(true);
    // Lets the user select the error text with the mouse, for instance to copy it into a report.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editorStyle::setRed(error_);
    errorLayout->addWidget(error_, 1);
    dismiss_ = new QPushButton(QStringLiteral("Dismiss"), errorRow_);
    dismiss_->setObjectName(editorId::errorDismiss);
    tsControlSize(dismiss_, ControlSize::regular);
    errorLayout->addWidget(dismiss_, 0, Qt::AlignTop);
    layout->addWidget(errorRow_);
    notice_ = editorStyle::label(QString(), Text::callout);
    notice_->setObjectName(editorId::notice);
    notice_->setWordWrap(true);
    notice_->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(notice_);
}

QWidget* DiskImageEditorView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    kind_ = editorStyle::label(QString(), Text::caption, true);
    kind_->setObjectName(editorId::footer);
    footerRow->addWidget(kind_);
    footerRow->addStretch(1);
    space_ = editorStyle::label(QString(), Text::caption, true);
    editorStyle::apply(space_, Text::caption, true);
    space_->setObjectName(editorId::space);
    footerRow->addWidget(space_);
    return footer;
}

QWidget* DiskImageEditorView::buildBottomBar() {
    bottomBar_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBar_);
    bottom->setContentsMargins(14, 14, 14, 14);
    lock_ = symbolLabel(QStringLiteral("lock"), palette().color(QPalette::PlaceholderText), 12);
    bottom->addWidget(lock_, 0, Qt::AlignVCenter);
    hint_ = editorStyle::label(QString(), Text::caption, true);
    hint_->setObjectName(editorId::applyHint);
    hint_->setWordWrap(true);
    bottom->addWidget(hint_, 1);
    close_ = new QPushButton(QStringLiteral("Close"), bottomBar_);
    close_->setObjectName(editorId::close);
    saveCopy_ = new QPushButton(QStringLiteral("Save Edited Copy…"), bottomBar_);
    saveCopy_->setObjectName(editorId::saveCopy);
    // Made without text: the title depends on the model's presentation and is set in refresh().
    apply_ = new QPushButton(bottomBar_);
    apply_->setObjectName(editorId::apply);
    for (QPushButton* button : {close_, saveCopy_, apply_}) {
        button->setAutoDefault(false);
        tsControlSize(button, ControlSize::regular);
        bottom->addWidget(button);
    }
    return bottomBar_;
}

// The model is the receiver or context of the button connections, so Qt drops them when it is
// destroyed and a late click reaches nothing. The signals coming back use the view as receiver and
// end with it in the same way.
void DiskImageEditorView::connectModel(DiskImageEditorModel* model) {
    connect(back_, &QToolButton::clicked, model, &DiskImageEditorModel::back);
    connect(up_, &QToolButton::clicked, model, &DiskImageEditorModel::up);
    connect(refresh_, &QToolButton::clicked, model, &DiskImageEditorModel::refresh);
    connect(import_, &QToolButton::clicked, model, &DiskImageEditorModel::chooseImport);
    connect(export_, &QToolButton::clicked, model, &DiskImageEditorModel::exportFiles);
    connect(newFolder_, &QToolButton::clicked, model, &DiskImageEditorModel::newFolder);
    connect(rename_, &QToolButton::clicked, model, &DiskImageEditorModel::rename);
    connect(move_, &QToolButton::clicked, model, &DiskImageEditorModel::moveTo);
    connect(delete_, &QToolButton::clicked, model, &DiskImageEditorModel::deleteSelection);
    connect(info_, &QToolButton::clicked, model, &DiskImageEditorModel::showInfo);
    connect(undo_, &QToolButton::clicked, model, &DiskImageEditorModel::undo);
    connect(redo_, &QToolButton::clicked, model, &DiskImageEditorModel::redo);
    connect(dismiss_, &QPushButton::clicked, model, [model] { model->setError(std::nullopt); });
    connect(close_, &QPushButton::clicked, model, &DiskImageEditorModel::close);
    // saveCopy is overloaded, so the version without arguments has to be named for the connection
    // to compile.
    connect(saveCopy_, &QPushButton::clicked, model, qOverload<>(&DiskImageEditorModel::saveCopy));
    connect(apply_, &QPushButton::clicked, model, &DiskImageEditorModel::apply);
    // The activated signal is sent for a choice by the user, not for index changes made in code,
    // so refilling the picker does not select a volume again. The id stored with the item is
    // passed on, not its position.
    connect(volume_, &QComboBox::activated, model, [this](int index) {
        if (model_)
            model_->selectVolume(volume_->itemData(index).toString());
    });
    // The whole view is redrawn for each of these signals. That costs little and means a new
    // control needs a line in refresh() but no connection of its own for these changes.
    for (auto signal : {&DiskImageEditorModel::selectionChanged, &DiskImageEditorModel::pathChanged,
                        &DiskImageEditorModel::busyChanged, &DiskImageEditorModel::errorChanged,
                        &DiskImageEditorModel::noticeChanged, &DiskImageEditorModel::undoStatesChanged})
        connect(model, signal, this, &DiskImageEditorView::refresh);
    // refresh() does not touch the file table, so new contents have to update it separately.
    connect(model, &DiskImageEditorModel::contentsChanged, this, [this] {
        table_->update();
        refresh();
    });
    // These signals change which sheet is wanted, not what the main view shows, so they bypass
    // refresh().
    for (auto signal : {&DiskImageEditorModel::importingChanged, &DiskImageEditorModel::namingChanged,
                        &DiskImageEditorModel::informationChanged, &DiskImageEditorModel::movingChanged})
        connect(model, signal, this, &DiskImageEditorView::updateSheets);
}

DiskImageEditorView::~DiskImageEditorView() = default;

// Makes one icon-only button for the action bar. As the title is not drawn, it is also given as
// tooltip and accessible name; without these the button would have no visible or spoken
// explanation. Callers may replace the tooltip afterwards.
QToolButton* DiskImageEditorView::action(const QString& title, const QString& symbol, const QString& id) {
    auto* button = new QToolButton(this);
    button->setObjectName(id);
    button->setAccessibleName(title);
    button->setToolTip(title);
    button->setText(title);
    // Takes a palette role where symbolLabel() takes a finished colour.
    button->setIcon(TessarineSymbols::icon(symbol, QPalette::ButtonText));
    setSymbolSize(button, SymbolSize::medium);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    return button;
}

// Safe to repeat at any time, as it reads everything afresh and keeps nothing between calls. The
// guarded pointer turns null when the model is destroyed, and the last drawn state then stays.
void DiskImageEditorView::refresh() {
    if (!model_)
        return;
    const DiskImageEditorModel& model = *model_;
    // The rules for what is possible now are worked out once by the presenter; the lines below
    // only hand the results to the controls.
    const editorPresenter::Actions enabled = editorPresenter::actions(model);
    back_->setEnabled(enabled.back);
    up_->setEnabled(enabled.up);
    refresh_->setEnabled(enabled.refresh);
    import_->setEnabled(enabled.import);
    export_->setEnabled(enabled.exportFiles);
    newFolder_->setEnabled(enabled.newFolder);
    rename_->setEnabled(enabled.rename);
    move_->setEnabled(enabled.move);
    delete_->setEnabled(enabled.remove);
    info_->setEnabled(enabled.info);
    undo_->setEnabled(enabled.undo);
    redo_->setEnabled(enabled.redo);

    const DiskEditorContents& contents = model.contents();
    name_->setText(model.name());
    // One volume leaves nothing to choose, so the row appears from two volumes on.
    volumeRow_->setVisible(contents.volumes.size() >= 2);
    volume_->setEnabled(enabled.volume);
    // Clearing and refilling moves the current index several times. With signals blocked, no
    // listener takes those steps for a choice; they must be unblocked again before this method
    // ends.
    volume_->blockSignals(true);
    volume_->clear();
    for (const DiskEditorVolume& volume : contents.volumes)
        volume_->addItem(volume.name, volume.id);
    // findData() answers -1 when the current id is not in the list, and the picker then shows no
    // selection instead of a wrong volume.
    volume_->setCurrentIndex(volume_->findData(contents.volumeID));
    volume_->blockSignals(false);
    path_->setText(model.displayPath());
    const DiskEditorPresentation texts = model.presentation();
    context_->setText(texts.context);
    const std::optional<QString> preserved = editorPresenter::preservedLine(contents.preservedBytes);
    preserved_->setText(preserved.value_or(QString()));
    preserved_->setVisible(preserved.has_value());
    unapplied_->setVisible(model.changed());
    progress_->setVisible(model.busy());

    error_->setText(model.error().value_or(QString()));
    errorRow_->setVisible(model.error().has_value());
    notice_->setText(model.notice().value_or(QString()));
    // An error takes precedence. With both set, only the error row is shown; once the error is
    // cleared, the next refresh brings the notice back.
    notice_->setVisible(!model.error() && model.notice());

    kind_->setText(editorPresenter::formatName(model.os9()) + QLatin1Char(' ') +
                   editorPresenter::entryCount(contents.entries.size()));
    space_->setText(editorPresenter::spaceLine(contents));
    space_->setToolTip(editorPresenter::spaceHelp(model.os9()));

    // Disabling the bar disables the buttons in it as well, whatever their own state. Apply
    // therefore needs both this flag and its own one below.
    bottomBar_->setEnabled(enabled.bottomBar);
    // When the changes cannot be applied, the hint gives the restriction for this session instead,
    // and the lock is shown beside it.
    hint_->setText(model.canApply() ? texts.applyHint : editorPresenter::restrictionText(model.session()));
    lock_->setVisible(!model.canApply());
    // The button must not be left blank, so a presentation without a title falls back to a general
    // one.
    apply_->setText(texts.applyButtonTitle.isEmpty() ? QStringLiteral("Apply…") : texts.applyButtonTitle);
    apply_->setEnabled(enabled.apply);

    // These two sheets are redrawn with the view while they are open. The import and name sheets
    // are not refreshed from here.
    if (informationSheet_)
        informationSheet_->refresh();
    if (moveSheet_)
        moveSheet_->refresh();
}

// Brings each sheet into line with its request in two steps: remove one whose request has gone or
// has another id, then open one if a request is left without a sheet. A sheet for request 1 when
// the model now holds request 2 is dismissed and replaced in the same call. If the ids match,
// neither step acts, so what the user has entered is kept.
void DiskImageEditorView::updateSheets() {
    if (!model_)
        return;
    DiskImageEditorModel* model = model_;
    // Sheets get the top-level window as parent, not this view, so they belong to the window as a
    // whole.
    QWidget* window = this->window();
    const auto& importing = model->importing();
    if (!importing || (importSheet_ && importSheet_->requestID() != importing->id))
        dismiss(importSheet_);
    // Tests the pointer again because dismiss() may just have cleared it; this is what lets a
    // replacement open without waiting for another signal.
    if (importing && !importSheet_) {
        importSheet_ = new DiskEditorImportSheet(model, *importing, window);
        importSheet_->open();
    }
    const auto& naming = model->naming();
    if (!naming || (nameSheet_ && nameSheet_->requestID() != naming->id))
        dismiss(nameSheet_);
    if (naming && !nameSheet_) {
        nameSheet_ = new DiskEditorNameSheet(model, *naming, window);
        nameSheet_->open();
    }
    const auto& information = model->information();
    if (!information || (informationSheet_ && informationSheet_->informationID() != information->id))
        dismiss(informationSheet_);
    if (information && !informationSheet_) {
        informationSheet_ = new DiskEditorInformationSheet(model, *information, window);
        informationSheet_->open();
    }
    // The four kinds are handled independently: a move request neither closes nor blocks another
    // kind of sheet here.
    const auto& moving = model->moving();
    if (!moving || (moveSheet_ && moveSheet_->requestID() != moving->id))
        dismiss(moveSheet_);
    if (moving && !moveSheet_) {
        moveSheet_ = new DiskEditorMoveSheet(model, *moving, window);
        moveSheet_->open();
    }
}
