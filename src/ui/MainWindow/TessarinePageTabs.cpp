#include "ui/MainWindow/TessarinePageTabs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/MainWindow/MainWindowStyle.h"

TessarinePageTabs::TessarinePageTabs(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tessarine-page-tabs"));
    setAccessibleName(QStringLiteral("Section"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(MainWindowStyle::tabRowSheet());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (std::size_t i = 0; i < TessarinePages::all.size(); ++i) {
        const TessarinePage page = TessarinePages::all[i];
        auto* tab = new QPushButton(MainWindowStyle::symbol(TessarinePages::symbol(page)),
                                    TessarinePages::title(page));
        tab->setObjectName(QStringLiteral("tessarine-page-") + TessarinePages::badge(page).mid(9).toLower());
        tab->setAccessibleName(TessarinePages::title(page));
        tab->setCheckable(true);
        tab->setFlat(true);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tsFont(tab, 12, QFont::Medium);
        // Reacting to the toggle (not only to a click) lets assistive software choose a tab too;
        // un-checking the selected tab only restores it.
        connect(tab, &QPushButton::toggled, this, [this, page](bool checked) {
            if (checked) {
                setSelection(page);
            } else {
                updateTabs();
            }
        });
        row->addWidget(tab, 1);
        tabs_[i] = tab;
    }
    updateTabs();
}

void TessarinePageTabs::setSelection(TessarinePage page) {
    const bool changed = page != selection_;
    selection_ = page;
    updateTabs();
    if (changed) {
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
        const QSignalBlocker quiet(tabs_[i]);
        tabs_[i]->setChecked(TessarinePages::all[i] == selection_);
    }
}
