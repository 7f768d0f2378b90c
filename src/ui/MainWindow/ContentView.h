#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Drivers/TessarineDocument.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/ConnectionSelections.h"
#include "ui/MainWindow/ContentViewPanels.h"
#include "ui/MainWindow/TessarinePage.h"
#include "ui/MainWindow/TessarinePresentation.h"
#include "ui/MainWindow/TessarineSystemTarget.h"

class WindowLifecycleAccessor;
class QScrollArea;
class QVBoxLayout;
class ConnectionSheet;
class DiskErrorBanner;
class MainWindowCompanion;
class PageBadge;
class PresentationBar;
class SerialPortWatcher;
class TessarineSession;
class TessarinePageTabs;
class UserDefaults;

// The content of the main window for one live session: the presentation bar, the disk error
// banner and the companion's status banner, both presentations (each presentation and each page
// of the Full one is built when first shown and then kept, so a hidden one keeps its state), and
// the status strip. It owns the state its panels share (presentation, page, the
// device open in the System presentation, connection sheet and its field values), shows the
// companion's notices, and ties its session and window to the companion integration. The session
// belongs to the workspace; a new session gets a new ContentView; a transport switch keeps this one and moves
// every panel to the other transport's host.
class ContentView final : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> showProfiles;
        std::function<void(TessarineDocument::ConnectionType)> changeTransport;
        std::function<void()> showHelp;
        // Run when the hosting window has closed (the close was accepted); may be empty.
        std::function<void()> windowWillClose;
        // The companion integration; without one an absent companion stands in.
        MainWindowCompanion* companion = nullptr;
    };

    // context: the application's, carrying the session the workspace keeps for the window's document;
    // the view and its panels act through that session only.
    ContentView(const ViewContext& context, SerialPortWatcher& ports, Actions actions,
                const ContentViewPanels& panels = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    TessarineSession& session() const { return session_; }
    // The context of this view's panels, carrying its session.
    const ViewContext& context() const { return context_; }
    TessarinePresentation presentation() const { return presentation_; }
    TessarinePage page() const { return page_; }
    bool isConnectionSheetOpen() const;
    ConnectionSheet* connectionSheet() const;
    const ConnectionSelections& selections() const { return selections_; }
    MainWindowCompanion& companion() const { return *companion_; }
    // The device whose controls are open in the System presentation.
    const OptionalSystemTarget& systemTarget() const { return systemTarget_; }
    // Stored under "tessarineShowClickableAreas".
    bool showsClickableAreas() const;

    void setProfileName(const QString& name);
    // Shows a page of the Full presentation.
    void showFull(TessarinePage page);
    void setPresentation(TessarinePresentation presentation);
    void openConnection();
    void closeConnection();
    void setSystemTarget(const OptionalSystemTarget& target);
    // Shows the device's controls in the System presentation.
    void openDevice(const TessarineSystemTarget& target);
    // The companion's library when a matching companion is there; else the library's controls in
    // the System presentation, which say what is missing.
    void openLibrary();
    void openHelp();
    void setShowClickableAreas(bool show);
    // The System presentation's own controls (devices menu, clickable areas), for the System view
    // to place.
    QWidget* makeSceneControls(QWidget* parent = nullptr);

  signals:
    void presentationChanged(TessarinePresentation presentation);
    void systemTargetChanged(const OptionalSystemTarget& target);
    void showClickableAreasChanged(bool show);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // The Full presentation's bar, tabs and page places; the pages' panels come with buildPage.
    QWidget* buildFullPresentation();
    void buildPage(std::size_t index);
    void buildSystemPresentation();
    // Builds the presentation shown, and in the Full one the page shown, unless built before.
    void buildShownPresentation();
    void showPage(TessarinePage page);
    void storedSettingChanged(const QString& key);
    void showNotice();

    ViewContext context_;
    TessarineSession& session_;
    UserDefaults& defaults_;
    SerialPortWatcher& ports_;
    Actions actions_;
    // The serial link as the companion integration was last told of it.
    bool serialConnected_ = false;
    QUuid serialConnection_;
    std::unique_ptr<MainWindowCompanion> absentCompanion_;
    MainWindowCompanion* companion_ = nullptr;
    bool registered_ = false;
    WindowLifecycleAccessor* lifecycle_ = nullptr;
    OptionalSystemTarget systemTarget_;
    QPointer<QObject> noticeAlert_;
    TessarinePresentation presentation_ = TessarinePresentation::system;
    TessarinePage page_ = TessarinePage::disks;
    ConnectionSelections selections_;
    PresentationBar* bar_ = nullptr;
    QWidget* devicesInBar_ = nullptr;
    QWidget* full_ = nullptr;
    QWidget* system_ = nullptr;
    TessarinePageTabs* tabs_ = nullptr;
    PageBadge* badge_ = nullptr;
    std::array<QWidget*, 5> pages_{};
    // Pages whose panel takes all the height the page offers (the /Z terminal).
    std::array<bool, 5> pageFills_{};
    std::array<bool, 5> pageBuilt_{};
    ContentViewPanels panels_;
    bool systemBuilt_ = false;
    QVBoxLayout* systemLayout_ = nullptr;
    QScrollArea* pageScroll_ = nullptr;
    QVBoxLayout* pagesColumn_ = nullptr;
    QPointer<ConnectionSheet> sheet_;
};
