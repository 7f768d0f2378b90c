/*
 * Browses folders through the model and asks it to move the requested entries into the one chosen.
 * openFolder() only changes destination_ and calls refresh(), which compares folder and image
 * revision with loadedIdentity_ and calls load() when they differ. load() clears the old listing
 * and starts loadTask(), a coroutine that waits for the model, fills the list or stores an error,
 * and calls refresh() again to update the controls. generation_ links each task to the load that
 * started it, so a late result can be recognised. confirm() then passes on the destination
 * together with its listing.
 */
#include "ui/Editor/DiskEditorMoveSheet.h"
#include "platform/UserMessage.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/EditorPresenter.h"
#include "ui/Editor/EditorStyle.h"

#include "editor/DiskEditorFailure.h"
#include "editor/DiskImageEditorModel.h"

#include "ui/Kit/ItemIdentifier.h"
#include "ui/Kit/TessarineSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using editorStyle::Text;

// destination_ is initialised from the member request_, as the parameter has already been moved
// from; this relies on request_ being declared before destination_.
DiskEditorMoveSheet::DiskEditorMoveSheet(DiskImageEditorModel* model, DiskEditorMoveRequest request,
                                         QWidget* parent)
    : QDialog(parent), model_(model), request_(std::move(request)), destination_(request_.sourcePath) {
    setObjectName(editorId::moveSheet);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Move To"));
    setFixedSize(540, 420);
    const QColor ink = palette().color(QPalette::ButtonText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    QLabel* title = editorStyle::label(editorPresenter::moveTitle(request_), Text::headline);
    title->setObjectName(editorId::moveTitle);
    layout->addWidget(title);
    layout->addWidget(editorStyle::label(
        QStringLiteral("Choose a folder inside this OS-9 image. Existing files are never replaced."),
        Text::callout, true));

    auto* bar = new QHBoxLayout;
    auto* root = new QToolButton(this);
    root->setObjectName(editorId::moveRoot);
    root->setText(QStringLiteral("Root"));
    root->setIcon(TessarineSymbols::icon(QStringLiteral("externaldrive"), ink));
    root->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    up_ = new QToolButton(this);
    up_->setObjectName(editorId::moveUp);
    up_->setText(QStringLiteral("Up"));
    up_->setIcon(TessarineSymbols::icon(QStringLiteral("arrow.up"), ink));
    up_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    up_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    path_ = editorStyle::label(QString(), Text::callout);
    editorStyle::apply(path_, Text::callout, true);
    path_->setObjectName(editorId::movePath);
    path_->setAccessibleName(QStringLiteral("Destination folder"));
    progress_ = new QProgressBar(this);
    // An empty range makes Qt show a busy animation, since the progress of a listing is not known.
    progress_->setRange(0, 0);
    progress_->setFixedWidth(60);
    progress_->setTextVisible(false);
    bar->addWidget(root);
    bar->addWidget(up_);
    bar->addWidget(path_, 1);
    bar->addWidget(progress_);
    layout->addLayout(bar);

    folders_ = new QListWidget(this);
    folders_->setObjectName(editorId::moveFolders);
    folders_->setAccessibleName(QStringLiteral("Folders in destination directory"));
    folders_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(folders_, 1);

    errorLine_ = editorStyle::label(QString(), Text::callout);
    errorLine_->setObjectName(editorId::moveError);
    errorLine_->setWordWrap(true);
    editorStyle::setRed(errorLine_);
    layout->addWidget(errorLine_);

    auto* buttons = new QHBoxLayout;
    openFolder_ = new QPushButton(QStringLiteral("Open Folder"), this);
    openFolder_->setObjectName(editorId::moveOpen);
    openFolder_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // Without this, Open Folder would take the Enter key from Move Here whenever it has the focus.
    openFolder_->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(editorId::moveCancel);
    cancel->setAutoDefault(false);
    moveHere_ = new QPushButton(QStringLiteral("Move Here"), this);
    moveHere_->setObjectName(editorId::moveConfirm);
    moveHere_->setDefault(true);
    buttons->addWidget(openFolder_);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(moveHere_);
    layout->addLayout(buttons);

    // The empty path is the root; refresh() puts the slash in front for display.
    connect(root, &QToolButton::clicked, this, [this] { openFolder(QString()); });
    connect(up_, &QToolButton::clicked, this,
            [this] { openFolder(editorPresenter::parentPath(destination_)); });
    // The path comes from the item's user data, because the visible text is only the folder's own
    // name.
    connect(folders_, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> items = folders_->selectedItems();
        selectedFolder_ = items.isEmpty()
                              ? std::nullopt
                              : std::optional<QString>(items.first()->data(Qt::UserRole).toString());
        refresh();
    });
    connect(folders_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openFolder(item->data(Qt::UserRole).toString()); });
    // Checks what refresh() checks for the button, as the optional must hold a value before it is
    // dereferenced.
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        if (selectedFolder_ && !loading_)
            openFolder(*selectedFolder_);
    });
    connect(cancel, &QPushButton::clicked, this, &DiskEditorMoveSheet::reject);
    connect(moveHere_, &QPushButton::clicked, this, &DiskEditorMoveSheet::confirm);
    // This starts the first load: loadedIdentity_ is still empty, while an identity contains at
    // least the slash.
    refresh();
}

// Drops the selection and the model's error, since both belong to the folder being left. Opening
// the folder already shown does not list it again, because its identity is unchanged.
void DiskEditorMoveSheet::openFolder(const QString& path) {
    destination_ = path;
    selectedFolder_.reset();
    if (model_)
        model_->setError(std::nullopt);
    refresh();
}

void DiskEditorMoveSheet::refresh() {
    // A new folder or a new image state: list again.
    const QString identity = destination_ + QLatin1Char('/') +
                             (model_ ? model_->revision().toString(QUuid::WithoutBraces) : QString());
    if (identity != loadedIdentity_) {
        // Must be stored before load(), which calls refresh() itself; with the old value still in
        // place the two would call each other without end. That inner call also updates the
        // controls, so this one can return.
        loadedIdentity_ = identity;
        load();
        return;
    }
    const bool busy = model_ && model_->busy();
    setEnabled(!busy);
    const QString shown = QStringLiteral("/") + destination_;
    path_->setText(shown);
    path_->setToolTip(shown);
    // Read with its label, not only in the tooltip.
    path_->setAccessibleName(QStringLiteral("Destination folder ") + shown);
    up_->setEnabled(!destination_.isEmpty());
    progress_->setVisible(loading_);
    // A failed listing takes precedence over an error held by the model.
    const std::optional<QString> error = error_ ? error_ : (model_ ? model_->error() : std::nullopt);
    errorLine_->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    errorLine_->setVisible(error.has_value());
    openFolder_->setEnabled(!loading_ && selectedFolder_.has_value());
    moveHere_->setEnabled(model_ && editorPresenter::moveHereEnabled(loading_, contents_.has_value(),
                                                                     destination_, request_.sourcePath,
                                                                     model_->moveSourceIsCurrent(request_)));
}

// Raising generation_ first makes a task still running out of date: if load 1 is waiting when load
// 2 starts, it later finds 1 against 2 and stops. The state is reset and shown before the task
// starts, so the old folders are gone while the new ones are on their way.
void DiskEditorMoveSheet::load() {
    const int generation = ++generation_;
    loading_ = true;
    contents_.reset();
    error_.reset();
    folders_->clear();
    refresh();
    loadTask(generation);
}

namespace {
// Takes its arguments by value so they live in the coroutine's own frame and outlast the sheet. A
// null model is reported as an exception, which reaches the caller at its co_await.
QCoro::Task<DiskEditorContents> listing(QPointer<DiskImageEditorModel> model, DiskEditorMoveRequest request,
                                        QString path) {
    if (!model)
        throw DiskEditorCancellation();
    QCoro::Task<DiskEditorContents> listed = model->moveDestination(std::move(request), std::move(path));
    DiskEditorContents contents = co_await listed;
    co_return contents;
}
} // namespace

QCoro::Task<> DiskEditorMoveSheet::loadTask(int generation) {
    // Becomes null if the sheet is destroyed during the wait. Until it has been tested, results
    // are kept in locals and no member may be touched.
    const QPointer<DiskEditorMoveSheet> self(this);
    std::optional<DiskEditorContents> listed;
    QString failure;
    try {
        QCoro::Task<DiskEditorContents> loading = listing(model_, request_, destination_);
        // The members are copied into the call before the first wait, while the sheet still
        // exists.
        listed = co_await loading;
    } catch (const std::exception&) {
        failure = userMessage(std::current_exception());
    }
    // self is tested first because generation_ is itself a member of the sheet.
    if (!self || generation != generation_)
        co_return; // the sheet went on to another folder or image state
    if (listed) {
        // The whole listing is kept for confirm(), files included; only the directories become
        // rows.
        contents_ = std::move(listed);
        for (const DiskEditorEntry& entry : contents_->entries) {
            if (!entry.directory)
                continue;
            // Passing the list as parent both adds the item and gives the list ownership of it.
            auto* item = new QListWidgetItem(TessarineSymbols::icon(QStringLiteral("folder"), QPalette::Text),
                                             entry.name, folders_);
            item->setData(Qt::UserRole, entry.path);
            // The row carries its path as data; assistive software reads the folder's name.
            item->setData(Qt::AccessibleTextRole, entry.name);
            item->setData(itemIdentifierRole, editorId::moveFolderPrefix + entry.path);
        }
    } else {
        // contents_ stays empty after a failure, which refresh() passes on when it decides about
        // Move Here.
        error_ = failure;
    }
    loading_ = false;
    refresh();
}

// Testing the button reuses the conditions set in refresh(). The model receives the listing along
// with the destination, and the sheet stays open here.
void DiskEditorMoveSheet::confirm() {
    if (!moveHere_->isEnabled() || !model_)
        return;
    model_->move(request_, destination_, contents_);
}

// Clears the model's request only while it is still this sheet's own, so a newer move is left
// alone.
void DiskEditorMoveSheet::reject() {
    QDialog::reject();
    if (model_ && model_->moving() && model_->moving()->id == request_.id)
        model_->setMoving(std::nullopt);
}
