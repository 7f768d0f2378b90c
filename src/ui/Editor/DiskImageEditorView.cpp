#include "DiskImageEditorView.h"

#include "DiskEditorFileTable.h"
#include "DiskEditorImportSheet.h"
#include "DiskEditorInformationSheet.h"
#include "DiskEditorMoveSheet.h"
#include "DiskEditorNameSheet.h"
#include "EditorPresenter.h"
#include "EditorStyle.h"

#include "editor/DiskImageEditorModel.h"

#include "ui/Kit/TessarineSymbols.h"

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

QFrame* divider(Qt::Orientation orientation = Qt::Horizontal) {
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    if (orientation == Qt::Vertical)
        line->setFixedHeight(22);
    return line;
}

QLabel* symbolLabel(const QString& symbol, const QColor& colour, int size) {
    auto* label = new QLabel;
    label->setPixmap(TessarineSymbols::pixmap(symbol, size, colour));
    return label;
}

// Closes a sheet that no longer matches the model's request.
template <typename Sheet> void dismiss(QPointer<Sheet>& sheet) {
    if (!sheet)
        return;
    Sheet* going = sheet;
    sheet = nullptr;
    going->hide();
    going->deleteLater();
}

} // namespace

DiskImageEditorView::DiskImageEditorView(DiskImageEditorModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("disk-editor-view"));
    setMinimumSize(760, 440);
    const QColor ink = palette().color(QPalette::ButtonText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Action bar.
    auto* actionBar = new QWidget(this);
    auto* bar = new QHBoxLayout(actionBar);
    bar->setContentsMargins(14, 10, 14, 10);
    bar->setSpacing(8);
    auto group = [&](std::initializer_list<QToolButton*> buttons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        for (QToolButton* button : buttons)
            row->addWidget(button);
        bar->addLayout(row);
    };
    back_ =
        action(QStringLiteral("Back"), QStringLiteral("chevron.left"), QStringLiteral("disk-editor-back"));
    up_ = action(QStringLiteral("Up"), QStringLiteral("arrow.up"), QStringLiteral("disk-editor-up"));
    refresh_ = action(QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise"),
                      QStringLiteral("disk-editor-refresh"));
    import_ = action(QStringLiteral("Import"), QStringLiteral("square.and.arrow.down"),
                     QStringLiteral("disk-editor-import"));
    export_ = action(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"),
                     QStringLiteral("disk-editor-export"));
    newFolder_ = action(QStringLiteral("New Folder"), QStringLiteral("folder.badge.rozo"),
                        QStringLiteral("disk-editor-new-folder"));
    rename_ =
        action(QStringLiteral("Rename"), QStringLiteral("pencil"), QStringLiteral("disk-editor-rename"));
    move_ = action(QStringLiteral("Move To…"), QStringLiteral("folder"), QStringLiteral("disk-editor-move"));
    move_->setToolTip(
        QStringLiteral("Move To…\nMove selected regular files to another folder in this OS-9 image."));
    delete_ = action(QStringLiteral("Delete"), QStringLiteral("trash"), QStringLiteral("disk-editor-delete"));
    info_ = action(QStringLiteral("Info"), QStringLiteral("info.circle"), QStringLiteral("disk-editor-info"));
    undo_ = action(QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"),
                   QStringLiteral("disk-editor-undo"));
    undo_->setToolTip(QStringLiteral("Undo disk edit"));
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = action(QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"),
                   QStringLiteral("disk-editor-redo"));
    redo_->setToolTip(QStringLiteral("Redo disk edit"));
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    group({back_, up_, refresh_});
    bar->addWidget(divider(Qt::Vertical));
    group({import_, export_, newFolder_, rename_, move_, delete_, info_});
    bar->addSpacing(12);
    bar->addStretch(1);
    group({undo_, redo_});
    layout->addWidget(actionBar);
    layout->addWidget(divider());

    // Header.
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
    name_->setObjectName(QStringLiteral("disk-editor-name-title"));
    nameRow->addWidget(name_, 1);
    lines->addLayout(nameRow);
    volume_ = new QComboBox(header);
    volume_->setObjectName(QStringLiteral("disk-editor-volume"));
    volume_->setMaximumWidth(420);
    volume_->setToolTip(QStringLiteral(
        "Choose a filesystem within this image. Other volumes and unrecognized regions stay unchanged."));
    lines->addWidget(volume_, 0, Qt::AlignLeft);
    path_ = editorStyle::label(QString(), Text::callout, true);
    path_->setFont(editorStyle::font(Text::callout, true));
    path_->setObjectName(QStringLiteral("disk-editor-path"));
    lines->addWidget(path_);
    auto* contextRow = new QHBoxLayout;
    contextRow->setSpacing(4);
    contextRow->addWidget(
        symbolLabel(QStringLiteral("lock.fill"), palette().color(QPalette::PlaceholderText), 11));
    context_ = editorStyle::label(QString(), Text::caption, true);
    context_->setObjectName(QStringLiteral("disk-editor-context"));
    contextRow->addWidget(context_, 1);
    lines->addLayout(contextRow);
    preserved_ = editorStyle::label(QString(), Text::caption, true);
    preserved_->setObjectName(QStringLiteral("disk-editor-preserved-data"));
    preserved_->setToolTip(
        QStringLiteral("Other volumes and extra data are preserved. Total, Used and Free describe "
                       "only the selected filesystem."));
    lines->addWidget(preserved_);
    headerRow->addLayout(lines, 1);
    unapplied_ = editorStyle::label(QStringLiteral("Unapplied changes"), Text::caption, true);
    unapplied_->setObjectName(QStringLiteral("disk-editor-unapplied"));
    headerRow->addWidget(unapplied_, 0, Qt::AlignTop);
    progress_ = new QProgressBar(header);
    progress_->setObjectName(QStringLiteral("disk-editor-progress"));
    progress_->setAccessibleName(QStringLiteral("Working with disk image"));
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 12);
    headerRow->addWidget(progress_, 0, Qt::AlignTop);
    layout->addWidget(header);
    layout->addWidget(divider());

    // File table.
    table_ = new DiskEditorFileTable(model, this);
    layout->addWidget(table_, 1);

    // Error or notice.
    errorRow_ = new QWidget(this);
    errorRow_->setObjectName(QStringLiteral("disk-editor-error"));
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(12, 12, 12, 12);
    auto* warning = symbolLabel(QStringLiteral("exclamationmark.triangle"), QColor(0xD7, 0x3A, 0x32), 14);
    errorLayout->addWidget(warning, 0, Qt::AlignTop);
    error_ = editorStyle::label(QString(), Text::callout);
    error_->setObjectName(QStringLiteral("disk-editor-error-text"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editorStyle::setRed(error_);
    errorLayout->addWidget(error_, 1);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), errorRow_);
    dismiss->setObjectName(QStringLiteral("disk-editor-error-dismiss"));
    errorLayout->addWidget(dismiss, 0, Qt::AlignTop);
    layout->addWidget(errorRow_);
    notice_ = editorStyle::label(QString(), Text::callout);
    notice_->setObjectName(QStringLiteral("disk-editor-notice"));
    notice_->setWordWrap(true);
    notice_->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(notice_);
    layout->addWidget(divider());

    // Capacity footer.
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 10, 16, 10);
    kind_ = editorStyle::label(QString(), Text::caption, true);
    kind_->setObjectName(QStringLiteral("disk-editor-footer"));
    footerRow->addWidget(kind_);
    footerRow->addStretch(1);
    space_ = editorStyle::label(QString(), Text::caption, true);
    space_->setFont(editorStyle::font(Text::caption, true));
    space_->setObjectName(QStringLiteral("disk-editor-space"));
    footerRow->addWidget(space_);
    layout->addWidget(footer);
    layout->addWidget(divider());

    // Bottom bar.
    bottomBar_ = new QWidget(this);
    auto* bottom = new QHBoxLayout(bottomBar_);
    bottom->setContentsMargins(14, 14, 14, 14);
    lock_ = symbolLabel(QStringLiteral("lock"), palette().color(QPalette::PlaceholderText), 12);
    bottom->addWidget(lock_, 0, Qt::AlignVCenter);
    hint_ = editorStyle::label(QString(), Text::caption, true);
    hint_->setObjectName(QStringLiteral("disk-editor-apply-hint"));
    hint_->setWordWrap(true);
    bottom->addWidget(hint_, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), bottomBar_);
    close->setObjectName(QStringLiteral("disk-editor-close"));
    auto* saveCopy = new QPushButton(QStringLiteral("Save Edited Copy…"), bottomBar_);
    saveCopy->setObjectName(QStringLiteral("disk-editor-save-copy"));
    apply_ = new QPushButton(bottomBar_);
    apply_->setObjectName(QStringLiteral("disk-editor-apply"));
    for (QPushButton* button : {close, saveCopy, apply_}) {
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    layout->addWidget(bottomBar_);

    if (model) {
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
        connect(dismiss, &QPushButton::clicked, model, [model] { model->setError(std::nullopt); });
        connect(close, &QPushButton::clicked, model, &DiskImageEditorModel::close);
        connect(saveCopy, &QPushButton::clicked, model, qOverload<>(&DiskImageEditorModel::saveCopy));
        connect(apply_, &QPushButton::clicked, model, &DiskImageEditorModel::apply);
        connect(volume_, &QComboBox::activated, model, [this](int index) {
            if (model_)
                model_->selectVolume(volume_->itemData(index).toString());
        });
        for (auto signal : {&DiskImageEditorModel::selectionChanged, &DiskImageEditorModel::pathChanged,
                            &DiskImageEditorModel::busyChanged, &DiskImageEditorModel::errorChanged,
                            &DiskImageEditorModel::noticeChanged, &DiskImageEditorModel::undoStatesChanged})
            connect(model, signal, this, &DiskImageEditorView::refresh);
        connect(model, &DiskImageEditorModel::contentsChanged, this, [this] {
            table_->update();
            refresh();
        });
        for (auto signal : {&DiskImageEditorModel::importingChanged, &DiskImageEditorModel::namingChanged,
                            &DiskImageEditorModel::informationChanged, &DiskImageEditorModel::movingChanged})
            connect(model, signal, this, &DiskImageEditorView::updateSheets);
    }
    refresh();
}

DiskImageEditorView::~DiskImageEditorView() = default;

QToolButton* DiskImageEditorView::action(const QString& title, const QString& symbol, const QString& id) {
    auto* button = new QToolButton(this);
    button->setObjectName(id);
    button->setAccessibleName(title);
    button->setToolTip(title);
    button->setText(title);
    button->setIcon(TessarineSymbols::icon(symbol, palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(18, 18));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    return button;
}

void DiskImageEditorView::refresh() {
    if (!model_)
        return;
    const DiskImageEditorModel& model = *model_;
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
    volume_->setVisible(contents.volumes.size() >= 2);
    volume_->setEnabled(enabled.volume);
    volume_->blockSignals(true);
    volume_->clear();
    for (const DiskEditorVolume& volume : contents.volumes)
        volume_->addItem(volume.name, volume.id);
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
    notice_->setVisible(!model.error() && model.notice());

    kind_->setText(editorPresenter::formatName(model.os9()) + QLatin1Char(' ') +
                   editorPresenter::entryCount(contents.entries.size()));
    space_->setText(editorPresenter::spaceLine(contents));
    space_->setToolTip(editorPresenter::spaceHelp(model.os9()));

    bottomBar_->setEnabled(enabled.bottomBar);
    hint_->setText(model.canApply() ? texts.applyHint : editorPresenter::restrictionText(model.session()));
    lock_->setVisible(!model.canApply());
    apply_->setText(texts.applyButtonTitle.isEmpty() ? QStringLiteral("Apply…") : texts.applyButtonTitle);
    apply_->setEnabled(enabled.apply);

    if (informationSheet_)
        informationSheet_->refresh();
    if (moveSheet_)
        moveSheet_->refresh();
}

void DiskImageEditorView::updateSheets() {
    if (!model_)
        return;
    DiskImageEditorModel* model = model_;
    QWidget* window = this->window();
    const auto& importing = model->importing();
    if (!importing || (importSheet_ && importSheet_->requestID() != importing->id))
        dismiss(importSheet_);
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
    const auto& moving = model->moving();
    if (!moving || (moveSheet_ && moveSheet_->requestID() != moving->id))
        dismiss(moveSheet_);
    if (moving && !moveSheet_) {
        moveSheet_ = new DiskEditorMoveSheet(model, *moving, window);
        moveSheet_->open();
    }
}
