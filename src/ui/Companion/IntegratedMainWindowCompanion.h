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
    using LibraryOpening = std::function<void(TessarineSession& session, int drive)>;

    explicit IntegratedMainWindowCompanion(TessarineCompanion& companion, LibraryOpening openLibrary = {},
                                           QObject* parent = nullptr);

    bool editorAvailable() const override;
    std::optional<QString> notice() const override;
    void clearNotice() override;
    std::optional<QString> statusMessage() const override;
    void clearStatusMessage() override;
    void registerSession(TessarineSession& session) override;
    void unregisterSession(TessarineSession& session) override;
    void attachWindow(QWidget& window, TessarineSession& session) override;
    void connectionChanged() override;
    void showLibrary(TessarineSession& session, int drive) override;
    void locateYarrowRozo() override;
    void edit(int drive, TessarineSession& session) override;

  private:
    QPointer<TessarineCompanion> companion_;
    LibraryOpening openLibrary_;
};
