/*
 * Builds the library column (heading, captions, filter summary, catalog notice and one list area)
 * and fills it from the model. The constructor makes the fixed parts once; render() copies the
 * model's present state into them and asks renderListArea() for the loading, error, empty, shelf
 * or table widget, which is replaced only when another kind is needed. User actions go the other
 * way, into the model, and appear here with the next render(). The rows must be set first in a
 * render, since the counts, the choice of area and the ids for the position tracker come from
 * them. Scroll positions pass through the tracker to the model and back, so they survive a change
 * of list.
 */
#include "ui/Library/Browser/SoftwareLibraryBrowser.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/BrowsePositionTracker.h"
#include "ui/Library/Browser/BrowseScrollSurfaces.h"
#include "ui/Library/Browser/BrowseTableView.h"
#include "ui/Library/Browser/LibraryBrowseRowsModel.h"
#include "ui/Library/Browser/ShelfView.h"
#include "ui/Library/Browser/SoftwareLibraryArtworkView.h"

using libraryBrowser::ListArea;

namespace {

// The ids of the rows shown, read from the rows themselves.
class ShownRowIDs : public BrowseRowIDs {
  public:
    // Shares ownership of the rows, so the ids it hands out by reference stay valid for a holder
    // of this object even after the rows model has moved on to another list.
    explicit ShownRowIDs(LibraryBrowseRowsModel::SharedRows rows) : rows_(std::move(rows)) {}
    std::size_t size() const override { return rows_->size(); }
    // The index must be below size(); it is not checked here.
    const std::string& operator[](std::size_t index) const override { return (*rows_)[index].id(); }

  private:
    LibraryBrowseRowsModel::SharedRows rows_;
};

// The outer column has no side margins, so that the shelf and the table reach its edges. Each part
// above the list adds this margin itself, which keeps their left edges in line.
constexpr int sideMargin = 16;

QLabel* caption(const char* name, TextRole role, QWidget* parent) {
    QLabel* label = makeTextLabel(QString(), role, TextStyle::secondary, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setContentsMargins(sideMargin, 0, sideMargin, 0);
    // Starts hidden, as there is no text yet; setShown() reveals it once render() has one.
    label->hide();
    return label;
}

QToolButton* symbolButton(const char* name, const char* symbol, const char* tip, const char* label,
                          QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // The colour is fixed in the icon when it is made, so the same lambda serves the first
    // painting and is handed to followAppearance() for later ones. It holds the symbol's name by
    // value because it outlives this call.
    const auto paint = [button, name = QString::fromLatin1(symbol)] {
        button->setIcon(TessarineSymbols::icon(name, TessarinePalette::primary()));
    };
    paint();
    followAppearance(button, paint);
    // Its symbol stands for a text and grows with the text size as the heading beside it does.
    setTextRole(button, TextRole::body);
    button->setToolTip(QString::fromLatin1(tip));
    button->setAccessibleName(QString::fromLatin1(label));
    button->setAutoRaise(true);
    return button;
}

void setShown(QLabel* label, const std::optional<QString>& text) {
    // Without a text the old one stays in the hidden label; a hidden label takes no room in the
    // column.
    if (text) {
        label->setText(*text);
    }
    label->setVisible(text.has_value());
}

// Puts the actions of a content-unavailable state in a centred row under its texts.
void addStateActions(TessarineEmptyState* state, std::initializer_list<QWidget*> actions) {
    // The state's layout must be a QVBoxLayout whose last item is the stretch. With five items the
    // spacing goes in at index 4; the count is then 6, so the row goes in at index 5, giving
    // spacing, row, stretch.
    auto* column = qobject_cast<QVBoxLayout*>(state->layout());
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    for (QWidget* action : actions) {
        row->addWidget(action);
    }
    row->addStretch(1);
    // After the texts, before the closing stretch.
    column->insertSpacing(column->count() - 1, 6);
    column->insertLayout(column->count() - 1, row);
}

// Starts the model's catalog load; the task runs on by itself.
QCoro::Task<> loadCatalog(QPointer<library::SoftwareLibraryModel> model) {
    // The pointer is a by-value parameter, so it lives in the coroutine's frame. The model is not
    // touched again after the wait, which is why one check at the start is enough here.
    if (!model) {
        co_return;
    }
    QCoro::Task<> loading = model->load();
    co_await loading;
}

} // namespace

SoftwareLibraryBrowser::SoftwareLibraryBrowser(const ViewContext& context,
                                               library::SoftwareLibraryModel& model,
                                               common::Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), context_(context), model_(model), scheduler_(scheduler),
      rows_(new LibraryBrowseRowsModel(this)) {
    setObjectName(QStringLiteral("library-browser"));
    setMinimumWidth(330);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 0);
    column->setSpacing(12);

    // Heading row.
    auto* headingRow = new QHBoxLayout();
    headingRow->setContentsMargins(sideMargin, 0, sideMargin, 0);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    heading_ = makeTextLabel(QString(), TextRole::title3, TextStyle::primary, this, QFont::DemiBold);
    heading_->setObjectName(QStringLiteral("library-heading"));
    // A long heading, or a large text size in a narrow column, wraps instead of running under the
    // layout buttons beside it.
    heading_->setWordWrap(true);
    count_ = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, this);
    count_->setObjectName(QStringLiteral("library-result-count"));
    titles->addWidget(heading_);
    titles->addWidget(count_);
    headingRow->addLayout(titles);
    headingRow->addStretch(1);

    auto* switcher = new QWidget(this);
    switcher->setObjectName(QStringLiteral("library-layout"));
    switcher->setAccessibleName(QStringLiteral("Presentation"));
    // The two segments expand equally with no gap or margin between them, so each gets 40 of the
    // 80 pixels.
    switcher->setFixedWidth(80);
    auto* segments = new QHBoxLayout(switcher);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    shelfButton_ = symbolButton("library-layout-shelf", "square.grid.2x2", "Show software on the shelf",
                                "Shelf", switcher);
    tableButton_ =
        symbolButton("library-layout-table", "list.bullet", "Show software in a table", "Table", switcher);
    auto* group = new QButtonGroup(switcher);
    // Exclusive, so a click on the segment already checked leaves it checked instead of leaving
    // neither on.
    group->setExclusive(true);
    for (QToolButton* segment : {shelfButton_, tableButton_}) {
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    // Connected to clicked, not toggled: render() calls setChecked(), which emits toggled but not
    // clicked, so showing the model's layout does not come back as a user's choice.
    connect(shelfButton_, &QToolButton::clicked, this, [this] { pickLayout(QStringLiteral("Shelf")); });
    connect(tableButton_, &QToolButton::clicked, this, [this] { pickLayout(QStringLiteral("Table")); });
    headingRow->addWidget(switcher);

    filters_ = symbolButton("library-filters", "line.3.horizontal.decrease.circle", "Filter and sort",
                            "Filter and sort", this);
    // The browser only passes the click on; what opens or closes is up to whoever is connected to
    // the signal.
    connect(filters_, &QToolButton::clicked, this, &SoftwareLibraryBrowser::filtersToggled);
    headingRow->addWidget(filters_);
    column->addLayout(headingRow);

    // Captions.
    personalCaption_ = caption("library-personal-caption", TextRole::caption, this);
    scopeDescription_ = caption("library-scope-description", TextRole::callout, this);
    orderingCaption_ = caption("library-ordering-caption", TextRole::caption, this);
    column->addWidget(personalCaption_);
    column->addWidget(scopeDescription_);
    column->addWidget(orderingCaption_);

    // Active filters.
    filtersRow_ = new QWidget(this);
    auto* filtersLine = new QHBoxLayout(filtersRow_);
    filtersLine->setContentsMargins(sideMargin, 0, sideMargin, 0);
    filtersLine->setSpacing(8);
    activeFilters_ = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, filtersRow_);
    activeFilters_->setObjectName(QStringLiteral("library-active-filters"));
    activeFilters_->setWordWrap(true);
    auto* clearFilters = new TessarineButton(QStringLiteral("Clear filters"), filtersRow_);
    clearFilters->setObjectName(QStringLiteral("library-clear-filters"));
    tsControlSize(clearFilters, ControlSize::small);
    connect(clearFilters, &QAbstractButton::clicked, this, [this] { model_.clearFilters(); });
    // The summary takes the spare width and may wrap to several lines; top alignment keeps the
    // button level with the first of them.
    filtersLine->addWidget(activeFilters_, 1, Qt::AlignTop);
    filtersLine->addWidget(clearFilters, 0, Qt::AlignTop);
    filtersRow_->hide();
    column->addWidget(filtersRow_);

    // The catalog notice, while personal rows stay listed after a failed load.
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("library-catalog-unavailable-notice"));
    auto* noticeLine = new QHBoxLayout(notice_);
    noticeLine->setContentsMargins(sideMargin, 0, sideMargin, 0);
    noticeLine->setSpacing(8);
    auto* noticeTexts = new QVBoxLayout();
    noticeTexts->setSpacing(3);
    // The title and the closing sentence are fixed. Only noticeError_ changes, and render() fills
    // it before the notice is shown.
    auto* noticeTitle = new SymbolLabel(QStringLiteral("Catalog unavailable"),
                                        QStringLiteral("exclamationmark.triangle"), notice_);
    noticeTitle->setSecondaryStyle(true);
    setTextRole(noticeTitle, TextRole::body);
    noticeError_ = makeTextLabel(QString(), TextRole::caption, TextStyle::secondary, notice_);
    noticeError_->setObjectName(QStringLiteral("library-catalog-unavailable-error"));
    noticeError_->setWordWrap(true);
    noticeError_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeTexts->addWidget(noticeTitle);
    noticeTexts->addWidget(noticeError_);
    noticeTexts->addWidget(makeTextLabel(QStringLiteral("Your personal software is still available."),
                                         TextRole::caption, TextStyle::secondary, notice_));
    noticeLine->addLayout(noticeTexts, 1);
    auto* retry = new TessarineButton(QStringLiteral("Retry"), notice_);
    retry->setObjectName(QStringLiteral("library-catalog-retry"));
    connect(retry, &QAbstractButton::clicked, this, &SoftwareLibraryBrowser::reload);
    retry_ = retry;
    noticeLine->addWidget(retry, 0, Qt::AlignTop);
    notice_->hide();
    column->addWidget(notice_);

    // Holds one widget at a time, the one listWidget_ points to. The stretch of 1 gives it the
    // height that the parts above leave over.
    listSlot_ = new QVBoxLayout();
    listSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(listSlot_, 1);

    // ids_ is renewed on a model reset, so this connection has to be in place before the first
    // render() sets the rows.
    connect(rows_, &QAbstractItemModel::modelReset, this,
            [this] { ids_ = std::make_shared<const ShownRowIDs>(rows_->sharedRows()); });
    render();
}

SoftwareLibraryBrowser::~SoftwareLibraryBrowser() = default;

QAbstractButton* SoftwareLibraryBrowser::filtersButton() const {
    return filters_;
}

void SoftwareLibraryBrowser::updateArtworkSource() {
    std::optional<common::Uuid> token;
    if (model_.companionCatalogRevision()) {
        token = model_.companionCatalogRevision()->token;
    }
    // Keeps the same object while the revision is unchanged, including when there is none before
    // and after. The test of artwork_ lets the first call through, when both tokens are still
    // empty.
    if (artwork_ && artworkToken_ == token) {
        return;
    }
    // A new catalog revision: every tile's request key changes and its artwork is asked for again.
    artworkToken_ = token;
    // A new object is made instead of changing the old one, because tiles and running loads may
    // still share the old one and rely on it staying as it was.
    auto source = std::make_shared<ArtworkSource>();
    source->companion = model_.presentationCompanionAccess();
    source->cacheDirectory = model_.artworkDirectory();
    artwork_ = std::move(source);
}

void SoftwareLibraryBrowser::render() {
    const library::LibraryBrowseQuery& query = model_.query();
    // Comes first: the mix, the result count and the choice of list area below are all read from
    // rows_.
    rows_->setRows(model_.sharedRows());
    const libraryBrowser::RowMix mix = libraryBrowser::rowMix(rows_->rows());

    heading_->setText(libraryBrowser::heading(query));
    count_->setText(libraryBrowser::resultCount(rows_->rows().size()));
    // Any layout other than "Table" checks the shelf button, so one of the two is always on.
    const bool table = model_.layout() == QLatin1String("Table");
    shelfButton_->setChecked(!table);
    tableButton_->setChecked(table);

    setShown(personalCaption_, libraryBrowser::personalCaption(query.scope, model_.isDiskCompanion()));
    setShown(scopeDescription_, libraryBrowser::scopeDescription(query.scope));
    setShown(orderingCaption_, libraryBrowser::orderingCaption(query, mix));
    const std::vector<QString> filters = libraryBrowser::activeFilters(query);
    activeFilters_->setText(libraryBrowser::filterSummary(filters));
    filtersRow_->setVisible(!filters.empty());
    // The notice needs both an error and personal rows in the result. Its text is set only then,
    // so the optional error is never read while empty.
    const bool showNotice = model_.error().has_value() && mix.personal;
    if (showNotice) {
        noticeError_->setText(*model_.error());
    }
    notice_->setVisible(showNotice);
    retry_->setEnabled(!model_.loading());

    // Has to come before renderListArea(), which hands artwork_ to the shelf.
    updateArtworkSource();
    renderListArea(libraryBrowser::listArea(model_.loading(), model_.error().has_value(), mix.personal,
                                            !rows_->rows().empty(), model_.layout()));
}

void SoftwareLibraryBrowser::renderListArea(ListArea area) {
    // Works in two stages: a widget is built only when the kind of area changes, then the second
    // switch fills whatever is there on every call. Keeping the widget between renders keeps its
    // scroll position and its cards or rows. Whatever depends on the model therefore belongs in
    // the second switch, as the first does not run again for the same area.
    if (area != shownArea_) {
        dropListWidget();
        QWidget* widget = nullptr;
        switch (area) {
        case ListArea::loading: {
            widget = new QWidget(this);
            widget->setObjectName(QStringLiteral("library-loading"));
            auto* stack = new QVBoxLayout(widget);
            stack->addStretch(1);
            auto* progress = new QProgressBar(widget);
            // A range from 0 to 0 makes Qt show a busy bar without a percentage, since the
            // progress of the load is not known.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
            progress->setMaximumHeight(6);
            stack->addWidget(progress);
            QLabel* text = makeTextLabel(QStringLiteral("Opening the library\u2026"), TextRole::body,
                                         TextStyle::secondary, widget);
            text->setAlignment(Qt::AlignCenter);
            stack->addWidget(text);
            stack->addStretch(1);
            stack->setContentsMargins(sideMargin * 2, 0, sideMargin * 2, 0);
            break;
        }
        case ListArea::loadError: {
            widget = new QWidget(this);
            widget->setObjectName(QStringLiteral("library-load-error"));
            auto* stack = new QVBoxLayout(widget);
            stack->setContentsMargins(sideMargin, 0, sideMargin, sideMargin);
            auto* state = new TessarineEmptyState(QStringLiteral("books.vertical"),
                                                  QStringLiteral("Library unavailable"), QString(), widget);
            // The label belongs to the state widget; the pointer is kept so that the second switch
            // can set the error text, and dropListWidget() clears it.
            loadErrorText_ = state->detailLabel();
            loadErrorText_->setObjectName(QStringLiteral("library-load-error-text"));
            stack->addWidget(state, 1);
            auto* again = new TessarineButton(QStringLiteral("Try Again"), state);
            again->setObjectName(QStringLiteral("library-try-again"));
            connect(again, &QAbstractButton::clicked, this, &SoftwareLibraryBrowser::reload);
            tryAgain_ = again;
            addStateActions(state, {again});
            break;
        }
        case ListArea::empty: {
            widget = new QWidget(this);
            widget->setObjectName(QStringLiteral("library-empty-state"));
            auto* stack = new QVBoxLayout(widget);
            stack->setContentsMargins(sideMargin, 0, sideMargin, sideMargin);
            const libraryBrowser::EmptyState words =
                libraryBrowser::emptyState(model_.query(), std::nullopt); // filled in below
            // The symbol is given to the state when it is built, so it is remembered here and
            // compared on later calls to tell when the widget must be made again.
            emptySymbol_ = words.symbol;
            auto* state = new TessarineEmptyState(words.symbol, QString(), QString(), widget);
            emptyTitle_ = state->titleLabel();
            emptyTitle_->setObjectName(QStringLiteral("library-empty-title"));
            emptyDescription_ = state->detailLabel();
            stack->addWidget(state, 1);
            auto* clear = new TessarineButton(QStringLiteral("Clear Search"), state);
            clear->setObjectName(QStringLiteral("library-empty-clear-search"));
            // Removes only the search text, while the button below replaces the whole query.
            connect(clear, &QAbstractButton::clicked, this, [this] { model_.setSearchText(std::string()); });
            clearSearch_ = clear;
            auto* all = new TessarineButton(QStringLiteral("Browse All Titles"), state);
            all->setObjectName(QStringLiteral("library-empty-browse-all"));
            connect(all, &QAbstractButton::clicked, this,
                    [this] { model_.setQuery(libraryBrowser::browseAllQuery()); });
            addStateActions(state, {clear, all});
            break;
        }
        case ListArea::shelf: {
            shelf_ = new ShelfView(rows_, this);
            connect(shelf_, &ShelfView::chosen, this,
                    [this](const QString& id) { model_.setSelection(id.toStdString()); });
            // The height function guards the shelf with a QPointer and answers 0 once the shelf is
            // gone, so the surface does not depend on being destroyed first.
            surface_ = std::make_shared<ScrollAreaSurface>(shelf_, [shelf = QPointer<ShelfView>(shelf_)] {
                return shelf ? shelf->documentHeight() : 0.0;
            });
            widget = shelf_;
            break;
        }
        case ListArea::table: {
            table_ = new BrowseTableView(rows_, this);
            connect(table_, &BrowseTableView::picked, this, &SoftwareLibraryBrowser::pickFromTable);
            surface_ = std::make_shared<TableSurface>(table_);
            widget = table_;
            break;
        }
        }
        // shelf_ or table_ must be set by now, because replaceListWidget() takes the scroll area
        // to track from them.
        replaceListWidget(widget, area);
    }

    switch (area) {
    case ListArea::loadError:
        loadErrorText_->setText(model_.error().value_or(QString()));
        tryAgain_->setEnabled(!model_.loading());
        break;
    case ListArea::empty: {
        // Stays empty until there is a catalog, so an unknown number of releases is not passed on
        // as zero.
        std::optional<std::size_t> releases;
        if (model_.catalog()) {
            releases = model_.catalog()->releaseCount();
        }
        const libraryBrowser::EmptyState words = libraryBrowser::emptyState(model_.query(), releases);
        // Resetting shownArea_ makes the nested call take the building branch and then fill the
        // new widget and finish the update, hence the return. It settles after one round as long
        // as emptyState() picks the same symbol with and without a release count, because the
        // building branch passes none. Keep that true when changing emptyState().
        if (words.symbol != emptySymbol_) {
            shownArea_.reset(); // the symbol changed: the state is made again
            renderListArea(area);
            return;
        }
        emptyTitle_->setText(words.title);
        emptyDescription_->setText(words.description);
        emptyDescription_->setObjectName(words.descriptionName.isEmpty()
                                             ? QStringLiteral("library-empty-description")
                                             : words.descriptionName);
        // Only this button comes and goes; the one for browsing all titles stays visible in each
        // empty state.
        clearSearch_->setVisible(words.offersClearSearch);
        break;
    }
    case ListArea::shelf:
        shelf_->setArtworkSource(artwork_);
        shelf_->setSelection(model_.selection());
        shelf_->setFavorites(model_.state().favoriteTitleIDs());
        break;
    case ListArea::table:
        // If the table reports this selection back, pickFromTable() finds it equal to the model's
        // and stops there.
        table_->showSelection(model_.selection());
        break;
    case ListArea::loading:
        break;
    }

    // Exists only for the shelf and the table. This runs last, when the list has its rows and
    // selection and ids_ matches the rows on screen. The callback stores a position in the model;
    // the last two arguments give back the one stored there. The model is held by QPointer in case
    // the callback is used after it has gone.
    if (tracker_) {
        tracker_->update(
            ids_, area == ListArea::table,
            [model = QPointer<library::SoftwareLibraryModel>(&model_)](std::optional<std::string> id,
                                                                       double offset) {
                if (model) {
                    model->rememberBrowsePosition(id, offset);
                }
            },
            model_.browseTopID(), model_.browseOffset());
    }
}

void SoftwareLibraryBrowser::dropListWidget() {
    // The old list and its tracker go first: the new list restores the position the old one reported.
    tracker_.reset();
    surface_.reset();
    if (listWidget_) {
        listSlot_->removeWidget(listWidget_);
        // Deleted at once, not later, so the old list is gone before the new one is built. Its
        // children go with it.
        delete listWidget_;
    }
    // These pointed at the deleted widget or into it. renderListArea() sets again only those that
    // belong to the new area, and the others stay null.
    shelf_ = nullptr;
    table_ = nullptr;
    emptyTitle_ = nullptr;
    emptyDescription_ = nullptr;
    clearSearch_ = nullptr;
    loadErrorText_ = nullptr;
    tryAgain_ = nullptr;
    // With no area recorded, the next renderListArea() builds a widget whichever area it is given.
    shownArea_.reset();
}

void SoftwareLibraryBrowser::replaceListWidget(QWidget* widget, ListArea area) {
    listWidget_ = widget;
    listSlot_->addWidget(widget);
    shownArea_ = area;
    if (area == ListArea::shelf || area == ListArea::table) {
        QAbstractScrollArea* scrollArea = area == ListArea::shelf ? static_cast<QAbstractScrollArea*>(shelf_)
                                                                  : static_cast<QAbstractScrollArea*>(table_);
        // The tracker's function holds the surface weakly and the scroll area by QPointer, so
        // neither is kept alive by it. After surface_.reset() in dropListWidget(), lock() gives
        // null unless someone else still owns the surface.
        std::weak_ptr<BrowseScrollSurface> surface = surface_;
        tracker_ = std::make_unique<BrowsePositionTracker>(
            scheduler_, [surface, area = QPointer<QAbstractScrollArea>(scrollArea)](bool) {
                return ScrollAreaSurface::search(surface.lock(), area.data());
            });
    }
}

void SoftwareLibraryBrowser::pickLayout(const QString& layout) {
    // Clicking the segment that is already on ends here.
    if (layout == model_.layout()) {
        return;
    }
    // Applied a turn later, never inside the update that reported it.
    QMetaObject::invokeMethod(
        this,
        [this, layout] {
            // Compared again because the model may have changed while the call was queued. Since
            // the call is queued for this object, Qt drops it if the browser is destroyed first.
            if (layout != model_.layout()) {
                model_.setLayout(layout);
            }
        },
        Qt::QueuedConnection);
}

void SoftwareLibraryBrowser::pickFromTable(std::optional<std::string> id) {
    // Stops the echo of a selection that came from the model in the first place, through
    // showSelection().
    if (id == model_.selection()) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, id = std::move(id)] {
            // The id was picked a turn earlier, so it is tested against the layout and rows of
            // this moment; for example, the shelf may have taken the table's place meanwhile. An
            // empty id, meaning no selection, takes the same path.
            if (libraryBrowser::tableSelectionApplies(id, model_.layout(), model_.rows())) {
                model_.setSelection(id);
            }
        },
        Qt::QueuedConnection);
}

void SoftwareLibraryBrowser::reload() {
    // Serves both the notice's Retry and the error state's Try Again. A render during a load
    // disables those buttons, which keeps a second click from starting another load.
    loadCatalog(QPointer<library::SoftwareLibraryModel>(&model_));
}
