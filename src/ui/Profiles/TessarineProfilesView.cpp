/*
 * Shows the model's profiles as a list beside the highlighted profile's details, with buttons to
 * create, rename, delete or use one. The highlight is the view's own selection_ and is separate
 * from the model's active profile. A click on a row goes through select and a changed model state
 * through modelChanged; both rebuild the list and the details and end in refresh, which sets
 * enablement and the error row. The actions only ask the model, and the view catches up through
 * the model's signals. updatingList_ keeps a rebuild from being taken for a click.
 */
#include "ui/Profiles/TessarineProfilesView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarinePaneHeader.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Profiles/ElidedLabel.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Profiles/ProfilesPresenter.h"
#include "ui/Profiles/TessarineProfileNameSheet.h"

namespace {

namespace presenter = profilesPresenter;

QWidget* divider() {
    return new Divider;
}

QLabel* selectableText(const QString& text, TextRole role, TextStyle style) {
    QLabel* label = makeTextLabel(text, role, style);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// Builds the widgets, then connects them, then fills them. The filling comes last because refresh
// writes to widgets from the header down to the footer. The model is kept by reference and has to
// outlive the view.
TessarineProfilesView::TessarineProfilesView(const ViewContext& context, TessarineWorkspaceModel& model,
                                             QWidget* parent)
    : QWidget(parent), context_(context), model_(model) {
    setMinimumSize(740, 520);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header.
    auto* header = new QVBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    header->addWidget(new TessarinePaneHeader(
        QStringLiteral("Personal Profiles"), QStringLiteral("person.crop.rectangle.stack"),
        QStringLiteral("Keep named connection settings and disk locations for your CoCo setups.")));
    auto* headerRow = new QHBoxLayout();
    new_ = new TessarineButton(QStringLiteral("New Profile…"), QStringLiteral("rozo"));
    new_->setObjectName(profileId::newProfile);
    // Here and on the other secondary buttons this keeps Enter in the surrounding dialog with "Use
    // Profile", the default button.
    new_->setAutoDefault(false);
    headerRow->addWidget(new_);
    headerRow->addStretch(1);
    auto* saved = new SymbolLabel(QStringLiteral("Changes are saved automatically"),
                                  QStringLiteral("checkmark.circle"));
    setTextRole(saved, TextRole::caption);
    saved->setSecondaryStyle(true);
    headerRow->addWidget(saved);
    header->addLayout(headerRow);
    stack->addLayout(header);
    stack->addWidget(divider());

    // List and details.
    auto* split = new QSplitter(Qt::Horizontal);
    // Dragging the handle stops at each side's minimum width instead of folding that side away.
    split->setChildrenCollapsible(false);
    auto* listSide = new QWidget();
    auto* listStack = new QVBoxLayout(listSide);
    listStack->setContentsMargins(8, 10, 0, 8);
    listStack->setSpacing(6);
    QLabel* section = makeTextLabel(QStringLiteral("My Profiles"), TextRole::subheadline,
                                    TextStyle::secondary, nullptr, QFont::DemiBold);
    listStack->addWidget(section);
    list_ = new QListWidget();
    list_->setObjectName(profileId::list);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    // The list sits on the sheet's own background (no style sheet, so it follows appearance changes).
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    // The rows' names and symbols follow the text size.
    setTextRole(list_, TextRole::body);
    // Lets the view see the list's font changes, which eventFilter turns into new row heights.
    list_->installEventFilter(this);
    listStack->addWidget(list_);
    listSide->setMinimumWidth(190);
    listSide->setMaximumWidth(290);
    split->addWidget(listSide);

    detailsArea_ = new QScrollArea();
    // The content takes the viewport's width, so long texts wrap there and a narrower window makes
    // them taller.
    detailsArea_->setWidgetResizable(true);
    detailsArea_->setFrameShape(QFrame::NoFrame);
    detailsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    detailsArea_->setMinimumWidth(380);
    split->addWidget(detailsArea_);
    // Extra width goes to the details; the list stays within its 190 to 290 limits.
    split->setStretchFactor(1, 1);
    // 220 and 520 add up to 740, the view's minimum width.
    split->setSizes({220, 520});
    stack->addWidget(split, 1);
    stack->addWidget(divider());

    // Footer: the error row, then the actions.
    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(12);
    errorRow_ = new QWidget();
    errorRow_->setObjectName(profileId::error);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(12);
    errorLayout->setAlignment(Qt::AlignTop);
    auto* errorSymbol = new SymbolImage(QStringLiteral("exclamationmark.triangle"));
    errorSymbol->setColour(TessarinePalette::red());
    errorLayout->addWidget(errorSymbol, 0, Qt::AlignTop);
    errorScroll_ = new QScrollArea();
    errorScroll_->setWidgetResizable(true);
    errorScroll_->setFrameShape(QFrame::NoFrame);
    // The message wraps instead of scrolling sideways, which fitErrorHeight relies on when it
    // measures the height for a given width.
    errorScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorText_ = makeTextLabel(QString(), TextRole::body, TextStyle::primary);
    setTextColour(errorText_, TessarinePalette::red());
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorScroll_->setWidget(errorText_);
    errorLayout->addWidget(errorScroll_, 1, Qt::AlignTop);
    auto* dismiss = new TessarineButton(QStringLiteral("Dismiss"));
    dismiss->setObjectName(profileId::dismissError);
    dismiss->setAutoDefault(false);
    errorLayout->addWidget(dismiss, 0, Qt::AlignTop);
    footer->addWidget(errorRow_);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    progress_ = new QProgressBar();
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(40, 8);
    progress_->setAccessibleName(QStringLiteral("Saving profiles"));
    actions->addWidget(progress_);
    active_ = new ElidedLabel();
    active_->setObjectName(profileId::active);
    setTextRole(active_, TextRole::caption);
    active_->setForegroundRole(QPalette::PlaceholderText);
    // The stretch gives this label the width left over by the buttons, so a long profile name does
    // not push them out.
    actions->addWidget(active_, 1);
    rename_ = new TessarineButton(QStringLiteral("Rename…"), QStringLiteral("pencil"));
    rename_->setObjectName(profileId::rename);
    rename_->setAutoDefault(false);
    delete_ = new TessarineButton(QStringLiteral("Delete…"), QStringLiteral("trash"));
    delete_->setObjectName(profileId::deleteProfile);
    delete_->setRole(ButtonRole::destructive);
    delete_->setAutoDefault(false);
    use_ = new TessarineButton(QStringLiteral("Use Profile"), QStringLiteral("checkmark.circle"));
    use_->setObjectName(profileId::use);
    use_->setFill(TessarinePalette::accentMuted());
    use_->setDefault(true);
    actions->addWidget(rename_);
    actions->addWidget(delete_);
    actions->addWidget(use_);
    footer->addLayout(actions);
    stack->addLayout(footer);

    connect(new_, &QPushButton::clicked, this, &TessarineProfilesView::newProfile);
    connect(rename_, &QPushButton::clicked, this, &TessarineProfilesView::renameSelected);
    connect(delete_, &QPushButton::clicked, this, &TessarineProfilesView::deleteSelected);
    connect(use_, &QPushButton::clicked, this, &TessarineProfilesView::useSelected);
    connect(dismiss, &QPushButton::clicked, &model_, &TessarineWorkspaceModel::clearError);
    // The signal also fires while rebuildList clears and refills the list. The colours are updated
    // in either case, but only a change from outside a rebuild may select, or the rebuild would
    // call itself through select. Row -1 means no current row and is dropped by the range check.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        markCurrentRow();
        if (!updatingList_ && row >= 0 && row < shownIDs_.size()) {
            select(shownIDs_[row]);
        }
    });
    // Only a state change rebuilds the rows and details; busy and error changes merely refresh,
    // which leaves the list and its scroll position alone.
    connect(&model_, &TessarineWorkspaceModel::stateChanged, this, &TessarineProfilesView::modelChanged);
    connect(&model_, &TessarineWorkspaceModel::busyChanged, this, &TessarineProfilesView::refresh);
    connect(&model_, &TessarineWorkspaceModel::errorChanged, this, &TessarineProfilesView::refresh);

    // Nothing has been selected yet, so the details start with the "Select a Profile" text until
    // showEvent picks the active profile.
    shownIDs_ = profileIDs();
    rebuildList();
    rebuildDetails();
    refresh();
}

// Ids in the model's order, so that an index here is also a list row; empty while no state is
// loaded.
QList<QUuid> TessarineProfilesView::profileIDs() const {
    QList<QUuid> ids;
    if (model_.state()) {
        for (const TessarineProfile& profile : model_.state()->profiles) {
            ids.append(profile.id);
        }
    }
    return ids;
}

// Looks the profile up anew on each call instead of keeping it. The result belongs to the model's
// state, so use it at once or copy it, as deleteSelected does before its prompt. Null without a
// selection or without state.
const TessarineProfile* TessarineProfilesView::selected() const {
    return selection_ && model_.state() ? model_.state()->profile(*selection_) : nullptr;
}

void TessarineProfilesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the sheet is shown the active profile is highlighted.
    select(model_.state() ? std::optional(model_.state()->activeProfileID) : std::nullopt);
}

// Moves the highlight only; the active profile changes through useSelected. selection_ is set
// first because all three calls below read it. An empty id shows the placeholder instead of
// details.
void TessarineProfilesView::select(const std::optional<QUuid>& id) {
    selection_ = id;
    rebuildList();
    rebuildDetails();
    refresh();
}

// Compares the ids with those last shown to decide whether the highlight survives. With A active
// and B highlighted, renaming B leaves the ids as they were and B stays highlighted; deleting B
// turns [A, B] into [A] and the highlight goes to the active profile. A mere change of order
// counts as a new list too.
void TessarineProfilesView::modelChanged() {
    QList<QUuid> ids = profileIDs();
    if (ids != shownIDs_) {
        // A new, deleted or reloaded profile list: the highlight returns to the active profile.
        shownIDs_ = ids;
        selection_ = model_.state() ? std::optional(model_.state()->activeProfileID) : std::nullopt;
    }
    // Has to follow the comparison above, since rebuildList overwrites shownIDs_ itself.
    rebuildList();
    rebuildDetails();
    refresh();
}

// Replaces every row, including the widgets, so pointers to rows must not be kept across a call.
// updatingList_ covers the whole refill because clear and setCurrentRow can emit
// currentRowChanged.
void TessarineProfilesView::rebuildList() {
    updatingList_ = true;
    list_->clear();
    shownIDs_ = profileIDs();
    if (model_.state()) {
        for (const TessarineProfile& profile : model_.state()->profiles) {
            // Passing the list to the constructor appends the item, so rows keep the order of
            // shownIDs_.
            auto* item = new QListWidgetItem(list_);
            item->setToolTip(profile.name);
            // The row is drawn by its widget; assistive software reads the item.
            item->setData(
                Qt::AccessibleTextRole,
                presenter::rowAccessibleName(profile.name, profile.id == model_.state()->activeProfileID));
            auto* row = new QWidget();
            row->setObjectName(presenter::rowIdentifier(profile.id));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(6, 4, 6, 4);
            layout->setSpacing(8);
            layout->addWidget(new SymbolImage(QStringLiteral("doc.text")));
            auto* name = new ElidedLabel(profile.name);
            name->setObjectName(profileId::rowName);
            layout->addWidget(name, 1);
            if (profile.id == model_.state()->activeProfileID) {
                auto* check = new SymbolImage(QStringLiteral("checkmark.circle.fill"));
                check->setObjectName(profileId::rowActiveCheck);
                check->setColour(TessarinePalette::green());
                check->setAccessibleName(QStringLiteral("Active profile"));
                layout->addWidget(check);
            }
            // The item itself has no text to measure, so its height has to come from the row
            // widget.
            item->setSizeHint(row->sizeHint());
            // The list takes ownership of the row widget and deletes it together with the item.
            list_->setItemWidget(item, row);
        }
    }
    // For shown ids [A, B, C] a selection of C gives row 2. An id no longer in the list gives -1,
    // as does no selection, and setCurrentRow(-1) leaves no row current.
    qsizetype row = selection_ ? shownIDs_.indexOf(*selection_) : -1;
    list_->setCurrentRow(static_cast<int>(row));
    updatingList_ = false;
    // Called directly because setCurrentRow emits nothing when the row number does not change, as
    // when it stays at -1, while the row widgets are new.
    markCurrentRow();
}

// The filter runs before the list has handled the event itself, so measuring here would still see
// the old font. The event is passed on, not consumed.
bool TessarineProfilesView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FontChange) {
        // A new text size reaches the rows' labels after the list: their heights follow on the next turn.
        QMetaObject::invokeMethod(this, &TessarineProfilesView::fitRows, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Measures the existing row widgets again instead of rebuilding them, so highlight and scroll
// position are not reset.
void TessarineProfilesView::fitRows() {
    for (int index = 0; index < list_->count(); ++index) {
        QListWidgetItem* item = list_->item(index);
        if (QWidget* row = list_->itemWidget(item)) {
            item->setSizeHint(row->sizeHint());
        }
    }
}

void TessarineProfilesView::markCurrentRow() {
    // The highlighted row's name and symbol are drawn in the highlight's text colour, readable on it.
    for (int index = 0; index < list_->count(); ++index) {
        QWidget* row = list_->itemWidget(list_->item(index));
        // An item has no widget between its creation and setItemWidget in rebuildList.
        if (!row) {
            continue;
        }
        // Palette roles rather than fixed colours, so the rows follow a change of appearance
        // without being marked again.
        const QPalette::ColorRole role =
            index == list_->currentRow() ? QPalette::HighlightedText : QPalette::WindowText;
        for (QLabel* label : row->findChildren<QLabel*>()) {
            // The active profile's check mark stays green on the highlighted row as well.
            if (label->objectName() == profileId::rowActiveCheck) {
                continue;
            }
            label->setForegroundRole(role);
            if (auto* image = qobject_cast<SymbolImage*>(label)) {
                image->setColour(std::nullopt);
            }
        }
    }
}

// Builds a whole new content widget on each call, so nothing may hold on to widgets inside the
// details.
void TessarineProfilesView::rebuildDetails() {
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    if (const TessarineProfile* profile = selected()) {
        layout->addWidget(details(*profile));
    } else {
        layout->addWidget(new TessarinePaneHeader(QStringLiteral("Select a Profile"),
                                                  QStringLiteral("doc.text"),
                                                  presenter::emptySubtitle(model_.state().has_value())));
    }
    // Takes the spare height, which keeps short content at the top.
    layout->addStretch(1);
    // Done after the layout is filled, as QScrollArea requires the layout to exist first. It
    // deletes the previous content, and the scroll position returns to the top.
    detailsArea_->setWidget(content);
}

// Reads the model's state without testing it, so the state has to be loaded. rebuildDetails
// ensures this by calling it only when selected() found a profile.
QWidget* TessarineProfilesView::details(const TessarineProfile& profile) const {
    auto* box = new QWidget();
    box->setObjectName(profileId::details);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto* title = new QVBoxLayout();
    title->setSpacing(6);
    auto* name = new SymbolLabel(profile.name, QStringLiteral("doc.text"));
    setTextRole(name, TextRole::title2, FontDesign::standard, QFont::DemiBold);
    name->textLabel()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    title->addWidget(name);
    QLabel* subtitle =
        selectableText(presenter::detailsSubtitle(profile.id == model_.state()->activeProfileID),
                       TextRole::callout, TextStyle::secondary);
    subtitle->setObjectName(profileId::detailsSubtitle);
    title->addWidget(subtitle);
    stack->addLayout(title);

    auto* connection = new DashboardSection(QStringLiteral("SETUP"), QStringLiteral("Connection"));
    auto* gridBox = new QWidget();
    auto* grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(9);
    // Each summary row fills one grid line, title in column 0 and value in column 1, so that the
    // values line up whatever the titles' widths.
    int row = 0;
    for (const presenter::SummaryRow& summary : presenter::connectionRows(profile.settings)) {
        grid->addWidget(makeTextLabel(summary.title, TextRole::callout, TextStyle::secondary), row, 0,
                        Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(selectableText(summary.value, TextRole::callout, TextStyle::primary), row, 1,
                        Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
    // The spare width goes to the values, which therefore wrap as late as possible.
    grid->setColumnStretch(1, 1);
    connection->addContent(gridBox);
    stack->addWidget(connection);

    auto* media = new DashboardSection(
        QStringLiteral("MEDIA"), QStringLiteral("Disk Locations"),
        QStringLiteral("Profiles remember file locations. Disk image contents are kept in their own files."));
    // Serial and network disks are both listed, whichever connection the profile uses.
    media->addContent(diskReferences(profile.settings.serial.disks, QStringLiteral("Serial")));
    media->addContent(divider());
    media->addContent(diskReferences(profile.settings.network.disks, QStringLiteral("Network")));
    stack->addWidget(media);

    stack->addWidget(selectableText(QStringLiteral("Edit the active profile’s connection in Connection… and "
                                                   "its media in Virtual Disks or System view."),
                                    TextRole::caption, TextStyle::secondary));
    return box;
}

// A heading followed by one row per disk in the order diskRows gives, or by a single "No disks
// assigned." line when the list is empty.
QWidget* TessarineProfilesView::diskReferences(const QList<TessarineProfileSettings::DiskReference>& disks,
                                               const QString& label) const {
    auto* box = new QWidget();
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(
        makeTextLabel(label, TextRole::subheadline, TextStyle::primary, nullptr, QFont::DemiBold));
    QList<presenter::DiskRow> rows = presenter::diskRows(disks);
    if (rows.isEmpty()) {
        stack->addWidget(
            makeTextLabel(QStringLiteral("No disks assigned."), TextRole::callout, TextStyle::secondary));
    }
    for (const presenter::DiskRow& disk : rows) {
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        QLabel* drive = makeTextLabel(disk.drive, TextRole::caption, TextStyle::secondary);
        // Each disk row is its own layout, not part of a grid, so this common minimum is what
        // keeps the file names aligned below one another.
        drive->setMinimumWidth(32);
        row->addWidget(drive, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        auto* fileName = new ElidedLabel(disk.fileName);
        setTextRole(fileName, TextRole::callout);
        texts->addWidget(fileName);
        // A disk without a location has an empty path and gets only the file name line.
        if (!disk.path.isEmpty()) {
            auto* path = new ElidedLabel(disk.path);
            setTextRole(path, TextRole::caption);
            path->setForegroundRole(QPalette::PlaceholderText);
            // Offers the whole path where the label has no room for it.
            path->setToolTip(disk.path);
            path->setTextInteractionFlags(Qt::TextSelectableByMouse);
            texts->addWidget(path);
        }
        row->addLayout(texts, 1);
        stack->addLayout(row);
    }
    return box;
}

// Sets everything that does not need new rows or details, so it is cheap enough for each busy or
// error signal. Without state it passes a count of 0 and a null id on to the presenter.
void TessarineProfilesView::refresh() {
    const auto& state = model_.state();
    qsizetype count = state ? state->profiles.size() : 0;
    presenter::Enablement enabled = presenter::enablement(state.has_value(), model_.busy(), count, selection_,
                                                          state ? state->activeProfileID : QUuid());
    new_->setEnabled(enabled.newProfile);
    list_->setEnabled(enabled.list);
    rename_->setEnabled(enabled.rename);
    delete_->setEnabled(enabled.deleteProfile);
    delete_->setToolTip(presenter::deleteTooltip(count));
    use_->setEnabled(enabled.use);
    progress_->setVisible(model_.busy());
    active_->setText(presenter::activeProfileText(model_.activeProfileName()));
    active_->setToolTip(model_.activeProfileName());
    // An error of the name sheet is shown there only.
    const bool nameSheetOpen = nameSheet_ && nameSheet_->isVisible();
    // The first argument is fixed because this view is itself the content of the profiles sheet.
    const bool shownHere = presenter::errorPlace(true, nameSheetOpen) == presenter::ErrorPlace::profilesSheet;
    errorRow_->setVisible(shownHere && model_.error().has_value());
    errorText_->setText(shownHere ? model_.error().value_or(QString()) : QString());
    // Has to come after the text is set, since the height is measured from it.
    fitErrorHeight();
}

// A text 40 high gets 40, one of 200 gets 90 and scrolls. The width is taken as at least 100, so a
// viewport not laid out yet, say 30 wide, does not yield a needlessly tall measurement.
void TessarineProfilesView::fitErrorHeight() {
    // As tall as the text, up to 90 points; a longer error scrolls.
    int width = std::max(errorScroll_->viewport()->width(), 100);
    errorScroll_->setFixedHeight(std::min(90, errorText_->heightForWidth(width)));
}

// A new width wraps the message differently, so its height is measured again once the base class
// has handled the event.
void TessarineProfilesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitErrorHeight();
}

TessarineProfileNameSheet* TessarineProfilesView::nameSheet() const {
    return nameSheet_;
}

void TessarineProfilesView::newProfile() {
    openNameSheet(std::nullopt);
}

void TessarineProfilesView::renameSelected() {
    if (const TessarineProfile* profile = selected()) {
        openNameSheet(*profile);
    }
}

// Used for both modes: no profile means create, a profile means rename. The request carries a
// copy, so the sheet does not depend on the model's state staying unchanged while it is open.
void TessarineProfilesView::openNameSheet(std::optional<TessarineProfile> profile) {
    ProfileNameRequest request;
    request.profile = std::move(profile);
    auto* sheet = new TessarineProfileNameSheet(model_, request, this);
    // Each opening creates a new sheet, which Qt deletes when it finishes, whether accepted or
    // rejected.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    nameSheet_ = sheet;
    connect(sheet, &QDialog::finished, this, &TessarineProfilesView::refresh);
    sheet->open();
    // open returns at once with the sheet visible, so this refresh moves any current error out of
    // the view's own row and leaves it to the sheet.
    refresh();
}

// Deletes nothing itself; it asks first, and the answer arrives in the callback.
void TessarineProfilesView::deleteSelected() {
    const TessarineProfile* profile = selected();
    if (!profile) {
        return;
    }
    // A copy, because the pointer from selected() may no longer hold once the model's state
    // changes while the prompt is open.
    std::optional<TessarineProfile> deletion = *profile;
    platform::Alert alert;
    alert.title = presenter::deletionTitle(deletion->name);
    alert.message =
        QStringLiteral("This removes the personal profile. Its disk image files are kept. If it is active, "
                       "Tessarine will use another personal profile.");
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Delete Profile")};
    alert.style = platform::Alert::Style::warning;
    // Index 0 is "Cancel", so both the default and the escape button keep the profile.
    alert.defaultButton = 0;
    alert.escapeButton = 0;
    // The id is captured by value, so the answer applies to the profile named in the prompt even
    // if the highlight has moved since. The view may be gone by then, hence the QPointer. Only
    // index 1, "Delete Profile", acts.
    context_.prompts().alert(this, alert, [view = QPointer(this), id = deletion->id](int button) {
        if (view && button == 1) {
            view->model_.deleteProfile(id);
        }
    });
}

// Makes the highlighted profile the active one through the model. The check mark and the subtitle
// are not touched here; they change when the model reports its new state.
void TessarineProfilesView::useSelected() {
    if (const TessarineProfile* profile = selected()) {
        model_.selectProfile(profile->id);
    }
}
