/*
 * Edits the printer settings kept in the user defaults and draws itself from them. The controls
 * write keys, and the change signal of the defaults leads to refresh(), which reads the settings
 * anew and updates the folder text, the printer picker and the format buttons. The printer list
 * takes a separate path: it is read on a worker pool when the pane is shown, stored in
 * availablePrinters_, and then drawn by the same refresh().
 */
#include "ui/Settings/TessarinePrinterPreferences.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "Drivers/TessarineSystemPrinter.h"
#include "Drivers/UserDefaults.h"
#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "platform/OffThread.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Panels/PanelStrings.h"
#include "ui/Settings/SettingsIdentifiers.h"
#include "ui/Settings/SettingsPresenter.h"

namespace {

using Keys = TessarinePrinterOutputSettings::Keys;

QString key(const char* name) {
    return QString::fromLatin1(name);
}

QCheckBox* checkBox(const QString& title, const QString& symbol, const QString& tooltip) {
    auto* box = new QCheckBox(title);
    box->setIcon(TessarineSymbols::icon(symbol, QPalette::WindowText));
    box->setToolTip(tooltip);
    return box;
}

} // namespace

TessarinePrinterPreferences::TessarinePrinterPreferences(const ViewContext& context,
                                                         std::string documentsFolder,
                                                         PrinterNamesSource printerNames, QWidget* parent)
    : QWidget(parent), context_(context), defaults_(context.defaults()),
      documentsFolder_(std::move(documentsFolder)), printerNames_(std::move(printerNames)),
      folder_(makeTextLabel(QString(), TextRole::callout, TextStyle::secondary)),
      printer_(new TessarineMenuPicker(QStringLiteral("Printer"), {})),
      text_(new TessarineButton(QStringLiteral("Text"), QStringLiteral("text.alignleft"))),
      raw_(new TessarineButton(QStringLiteral("Raw"), QStringLiteral("number"))) {
    setObjectName(settingsId::printerPreferences);
    // Calling an empty std::function throws, so the system lookup is put in before loadPrinters()
    // can hand the source to the pool.
    if (!printerNames_) {
        printerNames_ = [] { return TessarineSystemPrinter::availablePrinters(); };
    }
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto* save = new DashboardSection(QString(), QStringLiteral("Save Jobs"));
    auto* saveBox =
        checkBox(QStringLiteral("Save jobs to a folder"), QStringLiteral("folder"),
                 QStringLiteral("Write each job to a new file in this folder when the guest closes the "
                                "printer."));
    saveBox->setObjectName(settingsId::saveToFolder);
    bindCheckBox(saveBox, defaults_, key(Keys::saveToFolder), false);
    save->addContent(saveBox);
    folder_->setObjectName(settingsId::folderPath);
    folder_->setWordWrap(true);
    // Room for two lines plus 4 pixels: a line spacing of 18 gives 40. A longer path can still be
    // read in full in the tooltip that refresh() sets.
    folder_->setMaximumHeight(folder_->fontMetrics().lineSpacing() * 2 + 4);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    save->addContent(folder_);
    auto* folderRow = new QHBoxLayout();
    auto* choose = new TessarineButton(QStringLiteral("Choose\u2026"), QStringLiteral("folder.badge.rozo"));
    choose->setObjectName(settingsId::chooseFolder);
    connect(choose, &QPushButton::clicked, this, &TessarinePrinterPreferences::chooseFolder);
    auto* show = new TessarineButton(QStringLiteral("Show"), QStringLiteral("arrow.up.forward.square"));
    show->setObjectName(settingsId::showFolder);
    show->setToolTip(QStringLiteral("Show the output folder in the file manager."));
    connect(show, &QPushButton::clicked, this, &TessarinePrinterPreferences::showFolder);
    folderRow->addWidget(choose);
    folderRow->addWidget(show);
    folderRow->addStretch(1);
    save->contentLayout()->addLayout(folderRow);
    stack->addWidget(save);

    auto* print = new DashboardSection(QString(), QStringLiteral("Print Jobs"));
    auto* sendBox =
        checkBox(QStringLiteral("Send jobs to a printer"), QStringLiteral("printer"),
                 QStringLiteral("Send each job to a Linux printer when the guest closes the printer."));
    sendBox->setObjectName(settingsId::sendToPrinter);
    bindCheckBox(sendBox, defaults_, key(Keys::sendToPrinter), false);
    print->addContent(sendBox);
    printer_->setObjectName(settingsId::printerName);
    // The picker's value is the plain printer name. An empty name stands for the "Default printer"
    // row, which refresh() puts first.
    bindMenuPicker(printer_, defaults_, key(Keys::printerName),
                   [](const UserDefaults& d) { return d.value(key(Keys::printerName)).toString(); });
    print->addContent(printer_);
    followTextScale(this);
    auto* formatRow = new QHBoxLayout();
    formatRow->setSpacing(8);
    auto* formatLabel = new SymbolLabel(QStringLiteral("Format"), QStringLiteral("doc.text"));
    setTextRole(formatLabel, TextRole::callout);
    formatRow->addWidget(formatLabel);
    text_->setObjectName(settingsId::formatText);
    raw_->setObjectName(settingsId::formatRaw);
    // A click only stores the format; the highlight moves when the change signal reaches
    // refresh(). The handler copies the format because the loop's variables are gone by the time a
    // click arrives.
    for (auto [button, format] : {std::pair{text_, TessarinePrinterOutputSettings::Format::text},
                                  std::pair{raw_, TessarinePrinterOutputSettings::Format::raw}}) {
        connect(button, &QPushButton::clicked, this, [this, format] {
            defaults_->setValue(key(Keys::format),
                                QString::fromLatin1(TessarinePrinterOutputSettings::rawValue(format)));
        });
        formatRow->addWidget(button);
    }
    formatRow->addStretch(1);
    print->contentLayout()->addLayout(formatRow);
    auto* note =
        makeTextLabel(QStringLiteral("Text converts line endings and removes control codes. Raw keeps the "
                                     "guest\u2019s bytes unchanged for a printer that understands them."),
                      TextRole::subheadline, TextStyle::secondary);
    note->setWordWrap(true);
    print->addContent(note);
    stack->addWidget(print);
    stack->addStretch(1);

    // Any key that starts with "printer" causes a full redraw, whether this pane or other code
    // wrote it. A new setting drawn by refresh() needs that prefix too, or the pane will not
    // follow it. Passing this as the context ends the connection with the pane, since the shared
    // defaults may outlive it.
    connect(defaults_.get(), &UserDefaults::changed, this, [this](const QString& changed) {
        if (changed.startsWith(QStringLiteral("printer"))) {
            refresh();
        }
    });
    // The first fill. No printer list has arrived yet, so the picker offers "Default printer" and,
    // if one is set, the stored name.
    refresh();
}

// Reads the defaults on every call instead of keeping a copy, so refresh(), chooseFolder() and
// showFolder() each work with the values of that moment.
TessarinePrinterOutputSettings TessarinePrinterPreferences::storedSettings() const {
    return TessarinePrinterOutputSettings::fromUserDefaults(*defaults_, documentsFolder_);
}

// Redraws every part that depends on the settings or the printer list. It can run repeatedly and
// in any order with the list's arrival, because it starts from the stored settings and
// availablePrinters_ each time.
void TessarinePrinterPreferences::refresh() {
    const auto settings = storedSettings();
    const QString folder = QString::fromStdString(settings.folderPath);
    folder_->setText(panelText::abbreviatingHome(folder, QDir::homePath()));
    folder_->setToolTip(folder);

    const QString stored = QString::fromStdString(settings.printerName);
    QList<MenuPickerOption> options{{QString(), QStringLiteral("Default printer")}};
    // With "Lab" stored and only "Office" listed, the rows are "Default printer", "Lab" and
    // "Office". The display name is for the label alone; the value must stay the plain name, as it
    // is what gets stored and compared.
    for (const QString& name : settingsPresenter::printerChoices(stored, availablePrinters_)) {
        options.push_back({name, panelText::printerDisplayName(name)});
    }
    // The rows are replaced only when they differ, so a change of folder or format leaves the
    // picker's list alone.
    if (options != printer_->options()) {
        printer_->setOptions(options);
    }
    {
        // Signals are held back while the stored name is shown, so that a redraw is not taken for
        // a choice by the user and written to the defaults again. The inner scope lets them
        // through again right after.
        const QSignalBlocker quiet(printer_);
        printer_->setSelection(stored);
    }

    const bool raw = settings.format == TessarinePrinterOutputSettings::Format::raw;
    // One button is filled at a time: Raw for the raw format, Text for any other value.
    text_->setFill(raw ? std::nullopt : std::optional<QColor>(TessarinePalette::accentMuted()));
    raw_->setFill(raw ? std::optional<QColor>(TessarinePalette::accentMuted()) : std::nullopt);
}

// The list is read again whenever the pane is shown, so a printer added in the meantime appears
// without a restart.
void TessarinePrinterPreferences::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadPrinters();
}

// The names source runs on a pool thread, so a function supplied by the caller must not touch
// widgets. The pane stays usable meanwhile, with the rows it already has.
void TessarinePrinterPreferences::loadPrinters() {
    // Printers that cannot be listed show as none.
    platform::deliver(this, platform::offThread(platform::WorkPool::processes(), printerNames_),
                      [this](common::Outcome<QStringList> names) {
                          // A failure also clears a list from an earlier load. The stored printer
                          // can still be selected, because printerChoices() adds it back.
                          availablePrinters_ = names.ok() ? std::move(names.value()) : QStringList();
                          refresh();
                          // Sent after refresh(), so a listener finds both availablePrinters() and
                          // the picker up to date.
                          emit printersLoaded();
                      });
}

void TessarinePrinterPreferences::textScaleChanged(double scale) {
    // At a scale of 1.25 the limit is 375. The cast drops any fraction.
    printer_->setMaximumWidth(static_cast<int>(300 * scale));
}

void TessarinePrinterPreferences::chooseFolder() {
    const auto settings = storedSettings();
    platform::ChooserRequest request;
    request.kind = platform::ChooserRequest::Kind::folder;
    request.title = QStringLiteral("Choose");
    request.folder = QString::fromStdString(settings.folderPath);
    // The callback holds the shared defaults and not the pane, so the answer can be stored even if
    // the pane has been destroyed by then.
    context_.prompts().choose(this, request, [defaults = defaults_](const QStringList& chosen) {
        // An empty answer means that no folder was picked: neither key is touched.
        if (chosen.isEmpty()) {
            return;
        }
        // Picking a folder also turns saving on. The path is written first, so code that reacts to
        // the switch already finds the new folder.
        defaults->setValue(key(Keys::folderPath), chosen.constFirst());
        defaults->setValue(key(Keys::saveToFolder), true);
    });
}

// Creates the folder with any missing parents before opening it, since the configured path may not
// exist yet. For a folder that is already there, mkpath() changes nothing.
void TessarinePrinterPreferences::showFolder() {
    const QString folder = QString::fromStdString(storedSettings().folderPath);
    // A folder that cannot be made is not reported: the file manager is still asked to open it.
    QDir().mkpath(folder);
    platform::openOrExplain(context_.prompts(), window(), QUrl::fromLocalFile(folder));
}
