/*
 * Keeps one of five checkable buttons selected and reports when the selection moves. A toggle that
 * checks a tab leads to setSelection, which stores the page, redraws the row and then emits the
 * signal; code that calls setSelection takes the same path. Buttons and pages are matched by
 * index, so position i in the tab array belongs to position i in the list of pages.
 */
#include "ui/MainWindow/TessarinePageTabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

TessarinePageTabs::TessarinePageTabs(QWidget* parent) : QWidget(parent) {
    setObjectName(mainWindowId::pageTabs);
    setAccessibleName(QStringLiteral("Section"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const TessarinePage page = TessarinePages::all[i];
        auto* tab = new QPushButton(TessarinePages::title(page));
        tab->setObjectName(mainWindowId::pageTab(page));
        tab->setAccessibleName(TessarinePages::title(page));
        tab->setCheckable(true);
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTextRole(tab, TextRole::callout, FontDesign::standard, QFont::Medium);
        // Reacting to the toggle (not only to a click) lets assistive software choose a tab too;
        // un-checking the selected tab only restores it.
        connect(tab, &QPushButton::toggled, this, [this, page](bool checked) {
            if (checked) {
                setSelection(page);
            } else {
                // The selection has not changed here, so redrawing checks the tab again and the
                // row is never left without a selected one.
                updateTabs();
            }
        });
        row->addWidget(tab, 1);
        tabs_[i] = tab;
    }
    // Has to follow the loop, because updateTabs goes through the whole array and would meet null
    // pointers before it is filled.
    applyColours();
    followAppearance(this, [this] { applyColours(); });
    updateTabs();
}

void TessarinePageTabs::applyColours() {
    const QString sheet = MainWindowStyle::tabRowSheet();
    // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged sheet is
    // not set again.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
    // Needed even when the sheet is the same, because the icons are drawn in palette colours that
    // the sheet does not reach.
    updateTabs();
}

void TessarinePageTabs::setSelection(TessarinePage page) {
    // Compared before the assignment, as afterwards the two would always be equal. Choosing the
    // current page again redraws the row but emits nothing.
    const bool changed = page != selection_;
    selection_ = page;
    updateTabs();
    if (changed) {
        // Emitted last, so a slot that asks for the selection or looks at the tabs finds the new
        // page in place.
        emit selectionChanged(page);
    }
}

QPushButton* TessarinePageTabs::tab(TessarinePage page) const {
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        if (TessarinePages::all[i] == page) {
            return tabs_[i];
        }
    }
    return nullptr;
}

void TessarinePageTabs::updateTabs() {
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        // Without the blocker, setChecked would emit toggled and run the handlers above from
        // within this loop. Moving from disks to MIDI, for example, would uncheck the disks tab
        // and call updateTabs again.
        const QSignalBlocker quiet(tabs_[i]);
        const bool selected = TessarinePages::all[i] == selection_;
        tabs_[i]->setChecked(selected);
        // The symbol is drawn in the tab's text colour.
        tabs_[i]->setIcon(
            TessarineSymbols::icon(TessarinePages::symbol(TessarinePages::all[i]),
                                   selected ? TessarinePalette::onAccent() : TessarinePalette::primary()));
    }
}
