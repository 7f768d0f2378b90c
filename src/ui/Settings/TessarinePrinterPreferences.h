#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "Model/Printer/TessarinePrinterOutputSettings.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/ViewContext.h"

class QCheckBox;
class QLabel;
class TessarineButton;
class TessarineMenuPicker;
class UserDefaults;

// Reads the names of the system's printers; it blocks, so the pane calls it off the main thread.
using PrinterNamesSource = std::function<QStringList()>;

// The printer pane of the settings window: whether finished jobs are saved into a folder (and
// which), whether they are sent to a printer (and which), and in which format. It only writes the
// five printer keys of the user defaults; the host reads them when it delivers the next job.
class TessarinePrinterPreferences final : public QWidget, public TextScaleAware {
    Q_OBJECT
  public:
    // documentsFolder: the user's documents folder, where the default output folder is (empty: the
    // home folder plus "Documents"). printerNames: empty for the system's list (lpstat).
    TessarinePrinterPreferences(const ViewContext& context, std::string documentsFolder,
                                PrinterNamesSource printerNames = {}, QWidget* parent = nullptr);

    const QStringList& availablePrinters() const { return availablePrinters_; }
    // Reads the printer list on a pool thread; the picker follows when it arrives.
    void loadPrinters();
    void chooseFolder();
    void showFolder();
    // The printer picker is at most 300 wide times the text scale.
    void textScaleChanged(double scale) override;

  signals:
    // The printer list arrived (tests wait for it).
    void printersLoaded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    TessarinePrinterOutputSettings storedSettings() const;

    ViewContext context_;
    std::shared_ptr<UserDefaults> defaults_;
    std::string documentsFolder_;
    PrinterNamesSource printerNames_;
    QStringList availablePrinters_;
    QLabel* folder_;
    TessarineMenuPicker* printer_;
    TessarineButton* text_;
    TessarineButton* raw_;
};
