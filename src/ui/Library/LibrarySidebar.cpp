/*
 * Builds a scrolling column of row buttons and keeps it in step with the library model. The
 * constructor lays out the fixed scope rows and two empty columns, then calls refresh(), which
 * fills those columns when the model's lists differ from the ones last shown and then highlights
 * the rows from the query. A click only calls the model; the highlight moves at the next
 * refresh(). What a row needs for its look travels with it as dynamic properties, so an appearance
 * change can restyle it without asking the model.
 */
#include "ui/Library/LibrarySidebar.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/Divider.h"

#include "library/SoftwareLibraryModel.h"
#include "library/SoftwareLibraryOwnedGame.h"
#include "ui/Kit/ElidedLines.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Browser/SoftwareLibraryCategoryStyle.h"
#include "ui/Library/LibraryPresenter.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* symbolProperty = "librarySymbol";
const char* highlightProperty = "libraryHighlighted";
const char* boldProperty = "libraryBoldWhenHighlighted";

// Declared ahead because makeRow's callback calls it, while its body needs FolderRow, which is
// defined further down.
void setHighlighted(QPushButton* row, bool highlighted, bool boldWhenHighlighted);

// A full-width, plain row button: its text (and symbol) in the accent colour when highlighted.
QPushButton* makeRow(const QString& text, const QString& symbol, const QString& name, QWidget* parent) {
    auto* row = new QPushButton(text, parent);
    row->setObjectName(name);
    row->setAccessibleName(text);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setProperty(symbolProperty, symbol);
    setTextRole(row, TextRole::body);
    // The row's colours are worked out again after an appearance change.
    followAppearance(row, [row] {
        // A property not yet set reads as false, so a row that was never highlighted comes out
        // plain and in normal weight.
        setHighlighted(row, row->property(highlightProperty).toBool(), row->property(boldProperty).toBool());
    });
    return row;
}

// A folder row: its name takes up to two lines of the sidebar's width, the second one elided.
class FolderRow final : public QPushButton {
  public:
    FolderRow(const QString& name, QWidget* parent) : QPushButton(parent), name_(name) {
        setAccessibleName(name);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Uses the same font, width rule and two-line limit as heightForWidth(), so the lines painted
    // are the lines that room was made for.
    QStringList shownLines() const { return elidedLines(name_, font(), textWidth(width()), 2); }
    bool hasHeightForWidth() const override { return true; }
    // An empty name still counts as one line, so its row does not collapse. With a line spacing of
    // 16, one line gives 16 + 8 = 24 and two give 32 + 8 = 40.
    int heightForWidth(int width) const override {
        const qsizetype count =
            std::max<qsizetype>(1, elidedLines(name_, font(), textWidth(width), 2).size());
        return static_cast<int>(count) * fontMetrics().lineSpacing() + 2 * verticalPadding;
    }
    // The width asked for stays at 60 however long the name is; only the height follows the
    // current width, taken as at least 60.
    QSize sizeHint() const override { return {60, heightForWidth(std::max(width(), 60))}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing() + 2 * verticalPadding}; }

  protected:
    // Replaces the button's own painting altogether, so the style sheet's colour and padding have
    // no effect here and the focus frame has to be drawn by hand.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        // The ink is worked out when drawn, so it is the current appearance's.
        painter.setPen(property(highlightProperty).toBool()
                           ? TessarinePalette::textTint(TessarinePalette::accent())
                           : TessarinePalette::primary());
        const QFontMetrics metrics = fontMetrics();
        // drawText() takes the baseline, not the top: with an ascent of 12 and a spacing of 16 the
        // lines sit at 16 and 32.
        int y = verticalPadding + metrics.ascent();
        for (const QString& line : shownLines()) {
            painter.drawText(QPoint(horizontalPadding, y), line);
            y += metrics.lineSpacing();
        }
        if (hasFocus()) {
            painter.setPen(QPen(TessarinePalette::withOpacity(TessarinePalette::accent(), 0.6), 1));
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so
            // both shrink by one to keep the right and bottom edges inside the widget.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

  public:
    static constexpr const char* inkProperty = "libraryInk";

  private:
    static constexpr int verticalPadding = 4;
    static constexpr int horizontalPadding = 2;
    // Never below 1, even before the row has a real size: a width of 3 would otherwise give 3 - 4
    // = -1.
    static qreal textWidth(int width) { return std::max(1, width - 2 * horizontalPadding); }

    QString name_;
};

// Stores its arguments on the row first: FolderRow::paintEvent() reads the highlight from there,
// and makeRow's appearance callback passes both values back in.
void setHighlighted(QPushButton* row, bool highlighted, bool boldWhenHighlighted) {
    row->setProperty(highlightProperty, highlighted);
    row->setProperty(boldProperty, boldWhenHighlighted);
    // A highlighted row is drawn in the accent's readable tint: the accent itself is too light on
    // dark and too pale on light for text.
    const QColor colour =
        highlighted ? TessarinePalette::textTint(TessarinePalette::accent()) : TessarinePalette::primary();
    // The last colour is kept on the row so that an explicit repaint is asked for only when it
    // differs. On the first call the property is unset, which counts as different.
    if (row->property(FolderRow::inkProperty) != QVariant(colour)) {
        row->setProperty(FolderRow::inkProperty, colour);
        row->update();
    }
    // The row's own size, following the text size, in the weight that marks it.
    tsFont(row, scaledBaseSize(row).value_or(textRoleFont(TextRole::body).size),
           highlighted && boldWhenHighlighted ? QFont::DemiBold : QFont::Normal);
    // The colour is written with its alpha (#AARRGGBB), so a translucent ink stays translucent.
    row->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; padding: 4px 2px; color: %1; }")
            .arg(colour.name(QColor::HexArgb)));
    const QString symbol = row->property(symbolProperty).toString();
    // Folder rows carry no symbol property; it reads as an empty string and they get no icon.
    if (!symbol.isEmpty()) {
        row->setIcon(TessarineSymbols::icon(symbol, colour));
    }
}

QLabel* heading(const QString& text, QWidget* parent) {
    QLabel* label = makeTextLabel(text, TextRole::caption, TextStyle::secondary, parent, QFont::DemiBold);
    return label;
}

// takeAt() hands the item over, so it is deleted here. The widget goes through deleteLater(),
// which lets a row still handling its own click finish. Until then it remains a child of the
// content, and highlight() still visits it.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

LibrarySidebar::LibrarySidebar(library::SoftwareLibraryModel& model, QWidget* parent)
    : QScrollArea(parent), model_(model) {
    setObjectName(QStringLiteral("library-sidebar"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    followTextScale(this);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* scopes = new QWidget(content);
    auto* scopeColumn = new QVBoxLayout(scopes);
    scopeColumn->setContentsMargins(14, 14, 14, 14);
    scopeColumn->setSpacing(4);
    scopeColumn->addWidget(heading(QStringLiteral("Discover"), scopes));
    const auto& rows = libraryPresenter::scopeRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The heading goes in before the fourth row, so the order of scopeRows() decides which
        // rows stand under which heading: the first three belong to "Discover".
        if (i == 3) {
            scopeColumn->addSpacing(8);
            scopeColumn->addWidget(heading(QStringLiteral("My Library"), scopes));
        }
        QPushButton* row = makeRow(rows[i].label, rows[i].symbol, rows[i].identifier, scopes);
        const auto scope = rows[i].scope;
        connect(row, &QPushButton::clicked, this, [this, scope] { model_.browse(scope, std::string()); });
        // Kept in the order of scopeRows(), because highlight() pairs buttons and scopes by index.
        scopeButtons_.push_back(row);
        scopeColumn->addWidget(row);
    }
    column->addWidget(scopes);

    column->addWidget(new Divider(Qt::Horizontal, content));

    auto* lists = new QWidget(content);
    auto* listColumn = new QVBoxLayout(lists);
    listColumn->setContentsMargins(14, 10, 14, 14);
    listColumn->setSpacing(2);
    typesHeading_ = heading(QStringLiteral("Software Type"), lists);
    listColumn->addWidget(typesHeading_);
    types_ = new QVBoxLayout;
    types_->setSpacing(0);
    listColumn->addLayout(types_);
    listColumn->addSpacing(10);
    foldersHeading_ = heading(QStringLiteral("Archive Folders"), lists);
    listColumn->addWidget(foldersHeading_);
    folders_ = new QVBoxLayout;
    folders_->setSpacing(0);
    listColumn->addLayout(folders_);
    column->addWidget(lists);
    column->addStretch(1);
    // The content needs its layout before this call, and refresh() has to come after it: the
    // rebuilds use widget() as parent and highlight() searches it.
    setWidget(content);
    refresh();
}

void LibrarySidebar::refresh() {
    if (model_.softwareTypes() != shownTypes_) {
        rebuildTypes();
    }
    // Folders are compared by the ids of the top level, in order. A rebuild folds the whole tree
    // shut again, so it runs only when that list differs.
    std::vector<std::string> folders;
    for (const auto& folder : model_.categories()) {
        folders.push_back(folder.id());
    }
    if (folders != shownFolders_) {
        shownFolders_ = std::move(folders);
        rebuildFolders();
    }
    // Runs even when no list changed, since the query can change alone, and freshly built rows get
    // their colours and weight here.
    highlight();
}

void LibrarySidebar::rebuildTypes() {
    clear(types_);
    shownTypes_ = model_.softwareTypes();
    for (const std::string& type : shownTypes_) {
        // Each type shows its category's symbol, the one its artwork tile shows.
        QPushButton* row = makeRow(libraryPresenter::typeLabel(type),
                                   SoftwareLibraryCategoryStyle::symbol(QString::fromStdString(type)),
                                   QStringLiteral("library-type-") + QString::fromStdString(type), widget());
        // Marks the row as a type row for highlight() and holds the raw type, which the visible
        // label need not equal.
        row->setProperty("libraryType", QString::fromStdString(type));
        // The type is captured by value, because the next rebuild replaces the strings in
        // shownTypes_.
        connect(row, &QPushButton::clicked, this, [this, type] { model_.browseType(type); });
        types_->addWidget(row);
    }
}

void LibrarySidebar::rebuildFolders() {
    clear(folders_);
    for (const auto& folder : model_.categories()) {
        addFolder(folder, folders_, 0);
    }
}

// Adds one line for the folder and, if it has sub-folders, a container directly below it that is
// filled by recursion with depth + 1.
void LibrarySidebar::addFolder(const library::LibraryCategory& folder, QVBoxLayout* into, int depth) {
    auto* line = new QWidget(widget());
    auto* lineRow = new QHBoxLayout(line);
    // The containers have no margins of their own, so depth gives the whole indent: 0 at the top,
    // 24 two levels down.
    lineRow->setContentsMargins(depth * 12, 0, 0, 0);
    lineRow->setSpacing(2);
    const QString id = QString::fromStdString(folder.id());
    auto* row = new FolderRow(QString::fromStdString(folder.name()), line);
    row->setObjectName(QStringLiteral("library-category-") + id);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setToolTip(id);
    row->setProperty("libraryFolder", id);
    setTextRole(row, TextRole::callout);
    const std::string path = folder.id();
    connect(row, &QPushButton::clicked, this,
            [this, path] { model_.browse(library::LibraryBrowseQuery::Scope::all, path); });
    into->addWidget(line);
    // Every folder row starts with its chevron, as large as the folder's name beside it. A folder
    // without sub-folders keeps an invisible one of the same size, so that sibling names line up at
    // every text size.
    auto* toggle = new QToolButton(line);
    toggle->setAutoRaise(true);
    setTextRole(toggle, TextRole::callout);
    toggle->setIcon(TessarineSymbols::icon(QStringLiteral("chevron.right"), QPalette::PlaceholderText));
    lineRow->addWidget(toggle);
    lineRow->addWidget(row, 1);
    // A null pointer marks a folder without sub-folders.
    if (const auto* children = folder.children()) {
        toggle->setObjectName(QStringLiteral("library-category-toggle-") + id);
        toggle->setCheckable(true);
        toggle->setAccessibleName(QStringLiteral("Show sub-folders"));
        auto* below = new QWidget(widget());
        auto* belowColumn = new QVBoxLayout(below);
        belowColumn->setContentsMargins(0, 0, 0, 0);
        belowColumn->setSpacing(0);
        for (const auto& child : *children) {
            addFolder(child, belowColumn, depth + 1);
        }
        // Only this container is hidden, so a sub-folder opened earlier is still open when its
        // parent unfolds again.
        below->setVisible(false);
        into->addWidget(below);
        // With the container as context object, the connection ends when the container is
        // destroyed.
        connect(toggle, &QToolButton::toggled, below, [below, toggle](bool open) {
            below->setVisible(open);
            toggle->setIcon(TessarineSymbols::icon(open ? QStringLiteral("chevron.down")
                                                        : QStringLiteral("chevron.right"),
                                                   QPalette::PlaceholderText));
        });
    } else {
        toggle->setEnabled(false);
        toggle->setFocusPolicy(Qt::NoFocus);
        QSizePolicy keepsItsRoom = toggle->sizePolicy();
        keepsItsRoom.setRetainSizeWhenHidden(true);
        toggle->setSizePolicy(keepsItsRoom);
        toggle->hide();
    }
}

// Works out each row afresh from the query, so the previously highlighted row need not be
// remembered.
void LibrarySidebar::highlight() {
    const auto& query = model_.query();
    const auto& rows = libraryPresenter::scopeRows();
    for (std::size_t i = 0; i < scopeButtons_.size(); ++i) {
        setHighlighted(scopeButtons_[i], libraryPresenter::scopeSelected(query, rows[i].scope), true);
    }
    // The search is recursive and reaches rows inside folded folders too. Scope rows have neither
    // property and are passed over; the chevrons are tool buttons and are not found.
    for (QPushButton* row : widget()->findChildren<QPushButton*>()) {
        if (row->property("libraryType").isValid()) {
            setHighlighted(
                row,
                libraryPresenter::typeSelected(query, row->property("libraryType").toString().toStdString()),
                false);
        } else if (row->property("libraryFolder").isValid()) {
            setHighlighted(row,
                           libraryPresenter::folderSelected(
                               query, row->property("libraryFolder").toString().toStdString()),
                           false);
        }
    }
}

// Rounds before the cast, which would cut the fraction off: 262.5 becomes 263, not 262.
void LibrarySidebar::textScaleChanged(double scale) {
    setMinimumWidth(static_cast<int>(std::round(libraryPresenter::sidebarWidths.minimum * scale)));
    setMaximumWidth(static_cast<int>(std::round(libraryPresenter::sidebarWidths.maximum * scale)));
}
