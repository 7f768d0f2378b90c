#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/TessarineSystemTarget.h"
#include "ui/SystemView/SystemPictures.h"
#include "ui/SystemView/SystemSceneGeometry.h"

class MainWindowCompanion;
class HostObserver;
class TessarineSession;
#include <QFrame>
class QLabel;
class QToolButton;
class SystemHotspot;
class TessarineEmptyState;
class UserDefaults;
struct SystemArtworkManifest;

// The System presentation: the guest's hardware as one picture fitted to the view, with live drive
// bays and printer paper, a clickable area per device (drive bays, MIDI keyboard, printer open their
// controls in a popover; library, cable and help book run actions), and the scene controls (the
// devices menu and "Show Clickable Areas") over its top-left corner. Without a usable artwork
// manifest it says "System artwork unavailable" and keeps the scene controls.
class TessarineSystemView final : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> openConnection;
        std::function<void()> openLibrary;
        std::function<void()> openHelp;
        std::function<void()> openSettings;
    };

    // sceneControls: the root view's devices menu and clickable-areas switch, placed over the scene's
    // top-left corner (the view takes it). manifest: the artwork to draw (tests give their own); the
    // bundled one when not given.
    // context carries the session of the window's document.
    TessarineSystemView(const ViewContext& context, MainWindowCompanion* companion, Actions actions,
                        QWidget* sceneControls = nullptr,
                        const std::optional<SystemArtworkManifest>* manifest = nullptr,
                        QWidget* parent = nullptr);
    ~TessarineSystemView() override;

    std::optional<TessarineSystemTarget> target() const { return target_; }
    // Opens a device's popover (none: closes it). A target without a clickable area opens nothing.
    void setTarget(std::optional<TessarineSystemTarget> target);
    // The popover shown now, if any.
    QWidget* popover() const { return popover_; }
    const SystemSceneGeometry& geometry() const { return geometry_; }
    SystemPictures& pictures() { return pictures_; }
    std::optional<QString> hovered() const { return hovered_; }
    std::optional<QString> focused() const { return focused_; }
    // Outlines every clickable area (the "tessarineShowClickableAreas" setting, which the view follows).
    void setShowClickableAreas(bool show);

  signals:
    void targetChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The scene controls keep the light look in both appearances.
    static QPalette lightPaletteForScene();
    QRectF sceneArea() const;
    void layoutScene();
    void refreshOutlines();
    void refreshValues();
    void showPopover();
    QWidget* makeControls(const TessarineSystemTarget& target);
    void areaClicked(SystemHotspot* hotspot);
    void paintScene(QPainter& painter);
    void drawPicture(QPainter& painter, const QString& name, const QRectF& canvas);

    ViewContext context_;
    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    std::shared_ptr<UserDefaults> defaults_;
    QPointer<MainWindowCompanion> companion_;
    Actions actions_;
    const std::optional<SystemArtworkManifest>& manifest_;
    SystemSceneGeometry geometry_;
    SystemPictures pictures_;
    std::optional<TessarineSystemTarget> target_;
    std::optional<QString> hovered_;
    std::optional<QString> focused_;
    bool showClickableAreas_ = false;
    std::map<QString, SystemHotspot*> hotspots_;
    QPointer<QWidget> controls_;
    TessarineEmptyState* unavailable_ = nullptr;
    QPointer<QFrame> popover_;
};
