#pragma once

#include "ui/MainWindow/MainWindowCompanion.h"

#include <QPointer>

#include <functional>

class TessarineCompanion;

// The main window's view of the companion integration, over the one TessarineCompanion object.
// Opening the software library is handed to `showLibrary` (the library window's opening); until that
// is given, asking for the library gives the notice that says what to install.
class IntegratedMainWindowCompanion final : public MainWindowCompanion {
    Q_OBJECT
  public:
    using LibraryOpening = std::function<void(TessarineDocument& document, int drive)>;

    explicit IntegratedMainWindowCompanion(TessarineCompanion& companion, LibraryOpening openLibrary = {},
                                           QObject* parent = nullptr);

    bool editorAvailable() const override;
    std::optional<QString> notice() const override;
    void clearNotice() override;
    std::optional<QString> statusMessage() const override;
    void clearStatusMessage() override;
    void registerDocument(TessarineDocument& document) override;
    void unregisterDocument(TessarineDocument& document) override;
    void attachWindow(QWidget& window, TessarineDocument& document) override;
    void connectionChanged() override;
    void showLibrary(TessarineDocument& document, int drive) override;
    void locateYarrowRozo() override;
    void edit(int drive, TessarineDocument& document) override;

  private:
    QPointer<TessarineCompanion> companion_;
    LibraryOpening openLibrary_;
};
