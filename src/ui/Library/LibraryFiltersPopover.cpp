/*
 * Builds a popup form that edits the model's browse query and shows its current values. Each
 * handler copies the query, changes it and hands it back to the model, or passes the folding state
 * to the view state. In the other direction, refresh() reads both and sets the pickers, the
 * folding group and the popup's size. The handlers don't call refresh() themselves, so the form
 * redraws only when something else does.
 */
#include "ui/Library/LibraryFiltersPopover.h"

#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/LibraryPresenter.h"
#include "ui/Library/LibraryViewState.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using library::LibraryBrowseQuery;
using Field = std::string LibraryBrowseQuery::*;

} // namespace

// The widgets are created first, then connected, and refresh() runs last because it touches each
// picker, the "Use" row and the advanced group, whose pointers have no value before this
// constructor sets them.
LibraryFiltersPopover::LibraryFiltersPopover(library::SoftwareLibraryModel& model, LibraryViewState& state,
                                             QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model), state_(state) {
    setObjectName(QStringLiteral("library-filters"));
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    type_ = picker(QStringLiteral("library-filter-type"));
    form->addRow(QStringLiteral("Software Type"), type_);
    // The format is fixed text rather than a picker, so it has no handler and no part in the
    // query.
    auto* format =
        new SymbolLabel(QStringLiteral("Disk images only"), QStringLiteral("externaldrive"), content);
    format->setObjectName(QStringLiteral("library-filter-format"));
    form->addRow(QStringLiteral("Format"), format);
    system_ = picker(QStringLiteral("library-filter-system"));
    form->addRow(QStringLiteral("System"), system_);
    environment_ = picker(QStringLiteral("library-filter-environment"));
    form->addRow(QStringLiteral("Environment"), environment_);
    evidence_ = picker(QStringLiteral("library-filter-evidence"));
    form->addRow(QStringLiteral("Setup"), evidence_);
    sort_ = picker(QStringLiteral("library-filter-sort"));
    form->addRow(QStringLiteral("Sort by"), sort_);
    column->addLayout(form);

    advancedToggle_ = new QToolButton(content);
    advancedToggle_->setObjectName(QStringLiteral("library-filters-advanced"));
    advancedToggle_->setText(QStringLiteral("Advanced Filters"));
    advancedToggle_->setCheckable(true);
    advancedToggle_->setAutoRaise(true);
    // A tool button shows only its icon by default; this style keeps the text next to the arrow
    // that refresh() sets.
    advancedToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    column->addWidget(advancedToggle_);
    advanced_ = new QWidget(content);
    auto* advancedForm = new QFormLayout(advanced_);
    advancedForm->setContentsMargins(12, 0, 0, 0);
    advancedForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    processor_ = picker(QStringLiteral("library-filter-processor"));
    advancedForm->addRow(QStringLiteral("Processor"), processor_);
    hardware_ = picker(QStringLiteral("library-filter-hardware"));
    advancedForm->addRow(QStringLiteral("Hardware"), hardware_);
    hardwareUse_ = picker(QStringLiteral("library-filter-hardware-use"));
    useLabel_ = new QLabel(QStringLiteral("Use"), advanced_);
    advancedForm->addRow(useLabel_, hardwareUse_);
    // The same widget as hardwareUse_, not a container around it. The label is a separate widget,
    // so refresh() has to hide both to make the row disappear.
    useRow_ = hardwareUse_;
    display_ = picker(QStringLiteral("library-filter-display"));
    advancedForm->addRow(QStringLiteral("Display"), display_);
    QLabel* note =
        makeTextLabel(libraryPresenter::advancedNote, TextRole::caption, TextStyle::secondary, advanced_);
    note->setWordWrap(true);
    advancedForm->addRow(note);
    column->addWidget(advanced_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Takes a pointer to one of the query's string members, so the same handler serves the seven
    // pickers that simply store their item's value. The query is read again at each choice, which
    // keeps changes made elsewhere since the last one.
    auto bindText = [this](QComboBox* box, Field field) {
        // The activated signal comes only from a user's choice, not from setCurrentIndex() or
        // clear(). That lets fill() rebuild the boxes without writing anything back to the model.
        connect(box, &QComboBox::activated, this, [this, box, field](int index) {
            LibraryBrowseQuery query = model_.query();
            query.*field = box->itemData(index).toString().toStdString();
            model_.setQuery(query);
        });
    };
    bindText(type_, &LibraryBrowseQuery::softwareType);
    bindText(system_, &LibraryBrowseQuery::system);
    bindText(environment_, &LibraryBrowseQuery::environment);
    bindText(evidence_, &LibraryBrowseQuery::evidence);
    bindText(processor_, &LibraryBrowseQuery::processor);
    bindText(hardwareUse_, &LibraryBrowseQuery::hardwareUse);
    bindText(display_, &LibraryBrowseQuery::displayFeature);
    // Hardware doesn't go through bindText because a new choice changes two fields: withHardware()
    // also empties the use.
    connect(hardware_, &QComboBox::activated, this, [this](int index) {
        model_.setQuery(libraryPresenter::withHardware(model_.query(),
                                                       hardware_->itemData(index).toString().toStdString()));
    });
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        // The sort is not a string in the query, so the item's raw value is turned back into one
        // first. A name that sortNamed() doesn't know leaves the query as it was.
        if (auto sort = LibraryBrowseQuery::sortNamed(sort_->itemData(index).toString().toStdString())) {
            LibraryBrowseQuery query = model_.query();
            query.sort = *sort;
            model_.setQuery(query);
        }
    });
    connect(advancedToggle_, &QToolButton::toggled, this,
            [this](bool open) { state_.setShowAdvancedFilters(open); });
    refresh();
}

// The popover is only the first parent; adding the box to a form's layout moves it to the widget
// that holds that form. The size policy bases the width on a minimum content length instead of the
// longest item, so a long label can't stretch the form.
QComboBox* LibraryFiltersPopover::picker(const QString& name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// The auto parameter makes this a template, so its callers have to be in this source file. A
// selected value that isn't among the options shows the first entry, which for each filter is the
// one with the empty value.
void LibraryFiltersPopover::fill(QComboBox* box, const auto& options, const std::string& selected) {
    box->clear();
    int current = 0;
    for (const auto& option : options) {
        if (option.value == selected) {
            // Before the item is added, the count equals the index it will get: for the third
            // option it is 2.
            current = box->count();
        }
        box->addItem(option.label, QString::fromStdString(option.value));
    }
    box->setCurrentIndex(current);
}

void LibraryFiltersPopover::refresh() {
    namespace p = libraryPresenter;
    const LibraryBrowseQuery& query = model_.query();
    // The lists are rebuilt on each refresh, not only the selection, because the software types
    // and systems come from the model and can change with its catalog.
    fill(type_, p::softwareTypeOptions(model_.softwareTypes()), query.softwareType);
    fill(system_, p::systemOptions(p::systemValues(model_.catalog())), query.system);
    fill(environment_, p::environmentOptions(), query.environment);
    fill(evidence_, p::evidenceOptions(), query.evidence);
    fill(sort_, p::sortOptions(), LibraryBrowseQuery::rawValue(query.sort));
    fill(processor_, p::processorOptions(), query.processor);
    fill(hardware_, p::hardwareOptions(), query.hardware);
    fill(hardwareUse_, p::hardwareUseOptions(), query.hardwareUse);
    fill(display_, p::displayOptions(), query.displayFeature);
    // With no hardware chosen the "Use" row is hidden; with "joystick" it shows.
    const bool showsUse = p::showsHardwareUse(query);
    useRow_->setVisible(showsUse);
    useLabel_->setVisible(showsUse);
    const bool open = state_.showAdvancedFilters();
    // setChecked() emits toggled, which sends this same value back to the view state; the test
    // skips that when the button already agrees.
    if (advancedToggle_->isChecked() != open) {
        advancedToggle_->setChecked(open);
    }
    advancedToggle_->setIcon(
        TessarineSymbols::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                               TessarinePalette::secondary()));
    advanced_->setVisible(open);
    setFixedSize(p::filtersWidth, p::filtersHeight(open));
}
