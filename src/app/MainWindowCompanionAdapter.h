#pragma once

#include <functional>

#include "ui/MainWindow/MainWindowCompanion.h"

class TessarineCompanion;

// The companion integration as the main window sees it. The software library opens through
// `openLibrary` once the application has a library window; until then asking for the library gives
// the notice of the missing companion application.
class MainWindowCompanionAdapter final : public MainWindowCompanion {
    Q_OBJECT
  public:
    using OpenLibrary = std::function<void(TessarineDocument& document, int drive)>;

    explicit MainWindowCompanionAdapter(TessarineCompanion& companion, OpenLibrary openLibrary = {},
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
    TessarineCompanion& companion_;
    OpenLibrary openLibrary_;
};
