/*
 * Assembles the settings window from four tabs and redraws their icons when the palette changes.
 * Some panes are created directly; the others come from the factories in SettingsPanes, called
 * during construction, with an empty state standing in for a factory that is not set. The panes
 * created here and the text-scale binding share one defaults object. The order of the tabs matters
 * beyond their looks, because refreshTabIcons() finds each symbol by tab index.
 */
#include "ui/Settings/TessarineSettingsView.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Drivers/UserDefaults.h"
#include "ui/Kit/EscapeCloses.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Settings/GeneralSettingsPane.h"
#include "ui/Settings/SettingsIdentifiers.h"

namespace {

// The box is returned without a parent; QTabWidget::addTab() takes it over. The stretch keeps the
// message at the top of the tab.
QWidget* placeholder(const QString& symbol, const QString& title) {
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(
        new TessarineEmptyState(symbol, title, QStringLiteral("Not available in this version.")));
    layout->addStretch(1);
    return box;
}

// Tab labels are shown as they are: "&" is not a mnemonic.
QString tabText(const QString& label) {
    // "Updates & Privacy" becomes "Updates && Privacy", which the tab bar draws with a single
    // ampersand. The replacement works on a copy because replace() changes the string in place.
    return QString(label).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

TessarineSettingsView::TessarineSettingsView(std::shared_ptr<UserDefaults> defaults, SettingsPanes panes,
                                             MIDIOutputNamesSource outputNames, QWidget* parent)
    : QWidget(parent), tabs_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Tessarine Settings"));
    closeOnEscape(this);
    // Texts and buttons the views below leave to the window (platform buttons, fields) are body text
    // and follow the text size with it.
    setTextRole(this, TextRole::body);
    setFixedSize(660, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    tabs_->setDocumentMode(true);
    tabs_->setObjectName(settingsId::tabs);

    // The controls' accent is the kit's blue.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, TessarinePalette::blue());
    // This can send a palette change to changeEvent() before any tab exists. That works because
    // tabs_ is set in the initialiser list and refreshTabIcons() does nothing while the tab count
    // is 0.
    setPalette(tinted);

    const QColor iconColour = TessarinePalette::primary();
    tabs_->addTab(new GeneralSettingsPane(defaults),
                  TessarineSymbols::icon(QStringLiteral("gearshape"), iconColour),
                  tabText(QStringLiteral("General")));
    // This factory supplies the whole tab, header included, whereas the printer factory further
    // down fills only the content below a header made here.
    QWidget* updates = panes.updatesAndPrivacy ? panes.updatesAndPrivacy()
                                               : placeholder(QStringLiteral("arrow.down.circle"),
                                                             QStringLiteral("Updates & Privacy"));
    tabs_->addTab(updates, TessarineSymbols::icon(QStringLiteral("arrow.down.circle"), iconColour),
                  tabText(QStringLiteral("Updates & Privacy")));
    auto* printer = new SettingsPane(QStringLiteral("Printer"), QStringLiteral("printer"),
                                     QStringLiteral("Choose where Tessarine sends printer jobs."));
    printer->addContent(panes.printerPreferences
                            ? panes.printerPreferences()
                            : new TessarineEmptyState(QStringLiteral("printer"), QStringLiteral("Printer"),
                                                      QStringLiteral("Not available in this version.")));
    tabs_->addTab(printer, TessarineSymbols::icon(QStringLiteral("printer"), iconColour),
                  tabText(QStringLiteral("Printer")));
    // The names source is moved, as this is its last use. The defaults are copied, because
    // bindTextScale() still needs them below.
    tabs_->addTab(new MIDISettingsPane(defaults, std::move(outputNames)),
                  TessarineSymbols::icon(QStringLiteral("pianokeys"), iconColour),
                  tabText(QStringLiteral("MIDI")));
    tabs_->setCurrentIndex(0);
    // The tabs' titles follow the text size as the panes' texts do.
    setTextRole(tabs_->tabBar(), TextRole::body);

    bindTextScale(this, defaults);
}

void TessarineSettingsView::changeEvent(QEvent* event) {
    // Tab symbols are drawn in the text colour: a change of appearance redraws them.
    if (event->type() == QEvent::PaletteChange) {
        refreshTabIcons();
    }
    QWidget::changeEvent(event);
}

void TessarineSettingsView::refreshTabIcons() {
    // The order must match the addTab() calls in the constructor: index 2 is the Printer tab, so
    // it gets "printer". A tab inserted between the others needs its symbol at the same place
    // here.
    const char* symbols[] = {"gearshape", "arrow.down.circle", "printer", "pianokeys"};
    const QColor colour = palette().color(QPalette::WindowText);
    // The tab count covers calls made while the window is still being built; the limit of 4 keeps
    // the index inside the symbol array.
    for (int index = 0; index < tabs_->count() && index < 4; ++index) {
        tabs_->setTabIcon(index, TessarineSymbols::icon(QString::fromLatin1(symbols[index]), colour));
    }
}

// The window is made without a parent, so its lifetime is up to the caller.
TessarineSettingsView* makeSettingsWindow(std::shared_ptr<UserDefaults> defaults, SettingsPanes panes,
                                          MIDIOutputNamesSource outputNames) {
    return new TessarineSettingsView(std::move(defaults), std::move(panes), std::move(outputNames));
}
