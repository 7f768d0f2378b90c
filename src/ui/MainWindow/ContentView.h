#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Drivers/TessarineDocument.h"
#include "ui/MainWindow/ConnectionSelections.h"
#include "ui/MainWindow/ContentViewPanels.h"
#include "ui/MainWindow/TessarinePage.h"
#include "ui/MainWindow/TessarinePresentation.h"

class ConnectionSheet;
class DiskErrorBanner;
class PresentationBar;
class SerialPortWatcher;
class SessionObserver;
class TessarinePageTabs;
class UserDefaults;

// The content of the main window for one live session: the presentation bar, the disk error
// banner, both presentations (always built; the hidden one keeps its state), and the status
// strip. It owns the state its panels share (presentation, page, connection sheet and its field
// values). A new session gets a new ContentView; a transport switch keeps this one and moves
// every panel to the other transport's host.
class ContentView final : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> showProfiles;
        std::function<void(TessarineDocument::ConnectionType)> changeTransport;
    };

    ContentView(TessarineDocument& document, UserDefaults& defaults, SerialPortWatcher& ports,
                Actions actions, const ContentViewPanels& panels = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    SessionObserver& session() const { return *session_; }
    TessarinePresentation presentation() const { return presentation_; }
    TessarinePage page() const { return page_; }
    bool isConnectionSheetOpen() const;
    ConnectionSheet* connectionSheet() const;
    const ConnectionSelections& selections() const { return selections_; }

    void setProfileName(const QString& name);
    // Shows a page of the Full presentation.
    void showFull(TessarinePage page);
    void setPresentation(TessarinePresentation presentation);
    void openConnection();
    void closeConnection();

  signals:
    void presentationChanged(TessarinePresentation presentation);

  private:
    QWidget* buildFullPresentation(const ContentViewPanels& panels);
    void showPage(TessarinePage page);
    void storedSettingChanged(const QString& key);

    TessarineDocument& document_;
    UserDefaults& defaults_;
    SerialPortWatcher& ports_;
    Actions actions_;
    std::unique_ptr<SessionObserver> session_;
    TessarinePresentation presentation_ = TessarinePresentation::system;
    TessarinePage page_ = TessarinePage::disks;
    ConnectionSelections selections_;
    PresentationBar* bar_ = nullptr;
    QWidget* full_ = nullptr;
    QWidget* system_ = nullptr;
    TessarinePageTabs* tabs_ = nullptr;
    std::array<QWidget*, 5> pages_{};
    QPointer<ConnectionSheet> sheet_;
};
