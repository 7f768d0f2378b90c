/*
 * Paints the System scene, lays transparent buttons over its devices and opens a popover with the
 * chosen device's controls. Resizing computes one canvas-to-view geometry, which the painting and
 * the hotspots share; the popover is then placed from its hotspot. Host signals renew the
 * accessible descriptions and request a repaint, and painting reads the drive and printer state
 * afresh. The open device is kept in target_, which setTarget changes along with the panel.
 * Without an artwork manifest there are no hotspots, so a message takes the scene's place and no
 * popover can open.
 */
#include "ui/SystemView/TessarineSystemView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/UserDefaults.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SecondaryAction.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/Panels/DrivesPanelView.h"
#include "ui/Panels/MIDIView.h"
#include "ui/Panels/PrinterView.h"
#include "ui/SystemView/SystemArtworkManifest.h"
#include "ui/SystemView/SystemHotspot.h"
#include "ui/SystemView/SystemScenePresenter.h"

namespace {

constexpr int popoverWidth = 740;
const QColor sceneBackground(240, 238, 231);

} // namespace

// The manifest argument has three cases: null takes the shared manifest, a pointer to an empty
// optional forces the state without artwork, and a filled one is copied.
TessarineSystemView::TessarineSystemView(const ViewContext& context, MainWindowCompanion* companion,
                                         Actions actions, QWidget* sceneControls,
                                         const std::optional<SystemArtworkManifest>* manifest,
                                         QWidget* parent)
    : QWidget(parent), context_(context), host_(&context.session().observer()), session_(&context.session()),
      defaults_(context.defaults()), companion_(companion), actions_(std::move(actions)),
      manifest_(manifest ? *manifest : SystemArtworkManifest::shared()), controls_(sceneControls) {
    setObjectName(QStringLiteral("tessarine-system"));
    setAccessibleName(QStringLiteral("Tessarine System"));
    // A click on the bare scene gives the view focus, so that Escape can reach keyPressEvent; Tab
    // passes over the view itself.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(200, 120);

    if (manifest_) {
        for (const auto& bay : manifest_->bays) {
            // Bay frames are measured in the manifest's tower units. Converting them to canvas
            // units here lets layoutScene treat bays and fixed areas alike.
            auto* hotspot = new SystemHotspot(
                systemScene::driveArea(bay.drive,
                                       SystemSceneGeometry::towerRect(bay.frame, manifest_->towerWidth)),
                this);
            hotspots_[hotspot->area().id] = hotspot;
        }
        for (const systemScene::Area& area : systemScene::fixedAreas()) {
            auto* hotspot = new SystemHotspot(area, this);
            hotspots_[area.id] = hotspot;
        }
        for (auto& [id, hotspot] : hotspots_) {
            connect(hotspot, &QAbstractButton::clicked, this, [this, hotspot] { areaClicked(hotspot); });
            connect(hotspot, &SystemHotspot::hoverChanged, this, [this](const QString& area, bool inside) {
                // A leave clears the hover only if it still belongs to the same area. If the next
                // area's enter arrives first, the late leave must not wipe it out; focus below
                // follows the same rule.
                if (inside) {
                    hovered_ = area;
                } else if (hovered_ == area) {
                    hovered_.reset();
                }
                refreshOutlines();
            });
            connect(hotspot, &SystemHotspot::focusChanged, this, [this](const QString& area, bool in) {
                if (in) {
                    focused_ = area;
                } else if (focused_ == area) {
                    focused_.reset();
                }
                refreshOutlines();
            });
        }
    } else {
        unavailable_ = new TessarineEmptyState(
            QStringLiteral("shippingbox"), QStringLiteral("System artwork unavailable"),
            QStringLiteral(
                "Rebuild or reinstall Tessarine with its System artwork. Full view remains available."),
            this);
        unavailable_->setObjectName(mainWindowId::systemArtworkUnavailable);
    }

    // The scene controls, always in the light look, over the top-left corner.
    if (controls_) {
        controls_->setParent(this);
        tsControlSize(controls_, ControlSize::small);
        controls_->setPalette(lightPaletteForScene());
        // Each present child gets the palette explicitly, so one that carries its own colours also
        // takes the light look.
        for (QWidget* child : controls_->findChildren<QWidget*>()) {
            child->setPalette(controls_->palette());
        }
        // setParent hides a widget, so the controls have to be shown again.
        controls_->show();
    }
    showClickableAreas_ = defaults_ && defaults_->tessarineShowClickableAreas();
    if (defaults_) {
        connect(defaults_.get(), &UserDefaults::changed, this, [this](const QString& key) {
            // The signal serves every default, so other keys are ignored.
            if (key == QLatin1String(UserDefaults::showClickableAreasKey)) {
                setShowClickableAreas(defaults_->tessarineShowClickableAreas());
            }
        });
    }

    connect(host_, &HostObserver::drivesChanged, this, &TessarineSystemView::refreshValues);
    connect(host_, &HostObserver::lampsChanged, this, &TessarineSystemView::refreshValues);
    connect(host_, &HostObserver::printerChanged, this, &TessarineSystemView::refreshValues);
    connect(host_, &HostObserver::midiChanged, this, &TessarineSystemView::refreshValues);
    // The signals report later changes only; these two calls set the starting state.
    refreshOutlines();
    refreshValues();
}

TessarineSystemView::~TessarineSystemView() {
    // The clickable areas are destroyed after this body: they must not report focus changes to it.
    for (auto& [id, hotspot] : hotspots_) {
        hotspot->disconnect(this);
    }
    // This drops the pointers only. The hotspots are children of this widget and are deleted by
    // the QWidget destructor.
    hotspots_.clear();
}

// This constructor takes the button and window colours and derives the others. The window colour
// equals sceneBackground, so the controls blend into the scene; keep the two in step.
QPalette TessarineSystemView::lightPaletteForScene() {
    return QPalette(QColor(236, 236, 236), QColor(240, 238, 231));
}

void TessarineSystemView::setShowClickableAreas(bool show) {
    showClickableAreas_ = show;
    refreshOutlines();
}

// The 12 pixel border left around this area is the white margin that paintEvent fills.
QRectF TessarineSystemView::sceneArea() const {
    return QRectF(rect()).adjusted(12, 12, -12, -12);
}

void TessarineSystemView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutScene();
}

// The order matters: the geometry comes first, the hotspots are placed from it, and the popover is
// placed last because it reads its hotspot's position.
void TessarineSystemView::layoutScene() {
    const QRectF area = sceneArea();
    geometry_ = SystemSceneGeometry::fitting(area.size());
    // fitting() assumes an area starting at (0, 0), so its offset is moved into view coordinates.
    // A 1648 x 800 view has a 1624 x 776 area: scale 1, offset (12, 8), which becomes (24, 20).
    geometry_.offset += area.topLeft();
    for (auto& [id, hotspot] : hotspots_) {
        // Rounding outwards makes the button cover the whole mapped area, including partial pixels
        // at its edges.
        hotspot->setGeometry(geometry_.map(hotspot->area().rect).toAlignedRect());
    }
    if (unavailable_) {
        unavailable_->setGeometry(area.toRect());
    }
    if (controls_) {
        controls_->adjustSize();
        controls_->move(static_cast<int>(area.left()) + 10, static_cast<int>(area.top()) + 10);
        // Keeps the controls above the hotspots; an open popover raises itself over them in the
        // next step.
        controls_->raise();
    }
    if (popover_) {
        // With a panel already open this only moves and resizes it, so the device controls keep
        // their state.
        showPopover();
    }
}

void TessarineSystemView::refreshOutlines() {
    for (auto& [id, hotspot] : hotspots_) {
        // Running over every hotspot is cheap, because setOutline ignores an unchanged outline. An
        // empty hovered_ or focused_ matches no id.
        hotspot->setOutline(systemScene::outline(hovered_ == id, focused_ == id, showClickableAreas_));
    }
}

void TessarineSystemView::refreshValues() {
    if (!host_ || !session_) {
        return;
    }
    const std::vector<SessionDrive> drives = session_->drives();
    const auto activities = host_->driveActivities();
    for (auto& [id, hotspot] : hotspots_) {
        // The library, connection and help areas carry no target and have no live state to
        // describe.
        const auto& target = hotspot->area().target;
        if (!target) {
            continue;
        }
        switch (target->kind) {
        case TessarineSystemTarget::Kind::drive:
            hotspot->setAccessibleDescription(
                systemScene::driveDescription(target->drive, drives, activities));
            break;
        case TessarineSystemTarget::Kind::midi:
            hotspot->setAccessibleDescription(QString::fromStdString(host_->midiStatus().state));
            break;
        case TessarineSystemTarget::Kind::printer:
            hotspot->setAccessibleDescription(QString::fromStdString(host_->printerStatus().state));
            break;
        case TessarineSystemTarget::Kind::library:
            break;
        }
    }
    // The bay and printer pictures depend on host state that is read while painting, so a repaint
    // is needed even if no description changed.
    update();
}

// The pixmap keeps its aspect ratio and may be smaller than the box, so it is centred: a 2:1
// picture in a 100 x 100 box is drawn 100 x 50, starting 25 below the top. A picture that cannot
// be loaded is left out.
void TessarineSystemView::drawPicture(QPainter& painter, const QString& name, const QRectF& canvas) {
    const QRectF box = geometry_.map(canvas);
    const QPixmap pixmap = pictures_.pixmap(name, box.size().toSize(), devicePixelRatioF());
    if (pixmap.isNull()) {
        return;
    }
    const QSizeF shown = pixmap.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2),
                       pixmap);
}

void TessarineSystemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(sceneArea(), sceneBackground);
    // paintScene dereferences the manifest, so it must not run without one.
    if (manifest_) {
        paintScene(painter);
    }
}

// Paints back to front: each bay has to follow the tower it sits on, and each label its bay. If
// the host or session is gone, empty lists stand in; without drive records every bay is drawn as
// "empty".
void TessarineSystemView::paintScene(QPainter& painter) {
    const std::vector<SessionDrive> drives = session_ ? session_->drives() : std::vector<SessionDrive>{};
    const auto activities = host_ ? host_->driveActivities() : std::vector<TessarineDriveActivity>{};
    drawPicture(painter, QStringLiteral("SystemSoftwareLibrary"), SystemSceneGeometry::softwareLibrary());
    drawPicture(painter, QStringLiteral("SystemMIDIKeyboard"), SystemSceneGeometry::keyboardTarget());
    drawPicture(painter, systemScene::printerPicture(host_ ? host_->printerStatus().bytesReceived : 0),
                SystemSceneGeometry::printer());
    drawPicture(painter, manifest_->towerAsset, SystemSceneGeometry::tower());
    // The same factor as in towerRect. The font size does not pass through map(), so it is scaled
    // by hand.
    const double k = 446 / manifest_->towerWidth;
    QFont label(QStringLiteral("DejaVu Sans Mono"));
    label.setWeight(QFont::Medium);
    // With a tower width of 446 and scale 1 this gives 7 pixels. The minimum of 1 is needed
    // because a font refuses a pixel size of zero, which a small view could round to.
    label.setPixelSize(std::max(1, qRound(6.8 * k * geometry_.scale)));
    for (const auto& bay : manifest_->bays) {
        const QString state = systemScene::driveState(bay.drive, drives, activities);
        drawPicture(painter, SystemArtworkManifest::bayPicture(bay, state),
                    SystemSceneGeometry::towerRect(bay.frame, manifest_->towerWidth));
        painter.setFont(label);
        painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f));
        painter.drawText(geometry_.map(SystemSceneGeometry::towerRect(bay.labelFrame, manifest_->towerWidth)),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TS") + QString::number(bay.drive));
    }
    drawPicture(painter, QStringLiteral("SystemSerialCable"), SystemSceneGeometry::serialCable());
    drawPicture(painter, QStringLiteral("SystemHelp"), SystemSceneGeometry::help());
}

// Areas with a target open a popover; the others run an action. A second click on the open device
// changes nothing, as setTarget ignores an equal target. Each action is tested first because
// calling an empty std::function throws. The library area runs its action directly, so its popover
// appears only when setTarget is given the library kind.
void TessarineSystemView::areaClicked(SystemHotspot* hotspot) {
    const systemScene::Area& area = hotspot->area();
    if (area.target) {
        setTarget(area.target);
    } else if (area.id == QStringLiteral("library")) {
        if (actions_.openLibrary) {
            actions_.openLibrary();
        }
    } else if (area.id == QStringLiteral("connection")) {
        // No popover stays pending behind the connection sheet.
        setTarget(std::nullopt);
        if (actions_.openConnection) {
            actions_.openConnection();
        }
    } else if (area.id == QStringLiteral("help")) {
        if (actions_.openHelp) {
            actions_.openHelp();
        }
    }
}

void TessarineSystemView::setTarget(std::optional<TessarineSystemTarget> target) {
    // Stops the same device from having its panel rebuilt, which would lose the state of its
    // controls, and from sending a needless signal.
    if (target == target_) {
        return;
    }
    target_ = target;
    if (popover_) {
        // The call may come from the panel's own Done button or Escape shortcut, so deletion waits
        // for the event loop; deleting at once would destroy the sender during its signal. Hiding
        // makes the panel vanish immediately.
        popover_->deleteLater();
        popover_->hide();
        // Must be cleared before showPopover, which would otherwise just move the old device's
        // panel.
        popover_ = nullptr;
    }
    if (target_) {
        showPopover();
    }
    // Sent after the panel has been replaced, on closing as well as opening, and even if the new
    // device has no hotspot to attach to.
    emit targetChanged();
}

// Returns a widget without a parent; the popover's body layout adopts it, so it is deleted
// together with the panel.
QWidget* TessarineSystemView::makeControls(const TessarineSystemTarget& target) {
    switch (target.kind) {
    case TessarineSystemTarget::Kind::drive:
        return new DrivesPanelView(context_, companion_, {target.drive}, false);
    case TessarineSystemTarget::Kind::printer:
        return new PrinterView(context_, actions_.openSettings);
    case TessarineSystemTarget::Kind::midi:
        return new MIDIView(context_);
    case TessarineSystemTarget::Kind::library: {
        auto* content = new QWidget;
        auto* stack = new QVBoxLayout(content);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(14);
        stack->addWidget(new SymbolLabel(
            QStringLiteral("Use the same disk-only Software Library maintained by Yarrow Rozo."),
            QStringLiteral("books.vertical")));
        auto* note = makeTextLabel(
            QStringLiteral("Install the matching Yarrow Rozo version, or locate it here. Ordinary "
                           "Tessarine hosting remains available."),
            TextRole::callout, TextStyle::secondary);
        note->setWordWrap(true);
        stack->addWidget(note);
        auto* locate = new SecondaryAction(QStringLiteral("Locate Yarrow Rozo\u2026"),
                                           QStringLiteral("app.badge"), [this] {
                                               if (companion_) {
                                                   companion_->locateYarrowRozo();
                                               }
                                           });
        locate->setObjectName(QStringLiteral("system-library-locate"));
        auto* open = new SecondaryAction(QStringLiteral("Open Software Library\u2026"),
                                         QStringLiteral("books.vertical"), [this] {
                                             // Closes the popover before the library opens. The
                                             // deferred deletion in setTarget keeps this button
                                             // alive until its handler has returned.
                                             setTarget(std::nullopt);
                                             if (companion_ && session_) {
                                                 companion_->showLibrary(*session_, 0);
                                             }
                                         });
        open->setObjectName(QStringLiteral("system-library-open"));
        open->setEnabled(companion_ && companion_->editorAvailable());
        // Locate Yarrow Rozo… can make the library available while the popover is open.
        if (companion_) {
            // The button is the context object, so the connection ends when the popover is deleted
            // and the lambda cannot touch a dead button.
            connect(companion_, &MainWindowCompanion::editorAvailableChanged, open,
                    [open, companion = companion_] {
                        open->setEnabled(companion && companion->editorAvailable());
                    });
        }
        stack->addWidget(locate, 0, Qt::AlignLeft);
        stack->addWidget(open, 0, Qt::AlignLeft);
        stack->addStretch(1);
        return content;
    }
    }
    // Serves only a kind outside the enum; the caller adds the result to a layout, so it must not
    // be null.
    return new QWidget;
}

// Builds the panel if there is none, then places it in either case; setTarget uses it to open and
// layoutScene to follow a resize.
void TessarineSystemView::showPopover() {
    if (!target_ || !host_ || !session_) {
        return;
    }
    // Drive hotspots are keyed "drive-2" while id() gives "drive(2)", so drives need their own
    // spelling; for the other kinds the two agree.
    const QString areaId = target_->kind == TessarineSystemTarget::Kind::drive
                               ? QStringLiteral("drive-") + QString::number(target_->drive)
                               : target_->id();
    auto found = hotspots_.find(areaId);
    if (found == hotspots_.end()) {
        // No clickable area shows this device (a drive without a bay): nothing to attach to.
        return;
    }
    if (!popover_) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("system-popover"));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAutoFillBackground(true);
        auto* stack = new QVBoxLayout(panel);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        auto* header = new SymbolLabel(target_->title(), target_->symbol());
        setTextRole(header, TextRole::figure);
        header->setContentsMargins(16, 16, 16, 16);
        stack->addWidget(header);
        stack->addWidget(new Divider);
        auto* scroll = new QScrollArea;
        // Lets the controls follow the panel's width and scroll when they are taller than the
        // space left.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* body = new QWidget;
        auto* bodyStack = new QVBoxLayout(body);
        bodyStack->setContentsMargins(16, 16, 16, 16);
        bodyStack->setSpacing(14);
        bodyStack->addWidget(makeControls(*target_));
        scroll->setWidget(body);
        // The stretch gives spare height to the scroll area, so the header and the Done row stay
        // in sight in a low view.
        stack->addWidget(scroll, 1);
        stack->addWidget(new Divider);
        auto* footer = new QHBoxLayout();
        footer->setContentsMargins(12, 12, 12, 12);
        footer->addStretch(1);
        auto* done = new QPushButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("system-popover-done"));
        // Escape closes the popover at once (a button's own shortcut would click it only after a delay).
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), panel);
        connect(escape, &QShortcut::activated, this, [this] { setTarget(std::nullopt); });
        connect(done, &QPushButton::clicked, this, [this] { setTarget(std::nullopt); });
        footer->addWidget(done);
        stack->addLayout(footer);
        popover_ = panel;
    }
    // Below the area for drives and the printer, above it for the keyboard; kept inside the view.
    const QRect area = found->second->geometry();
    // The subtracted 8 leaves a 4 pixel margin on both sides: a view 600 wide gets a panel 592
    // wide at x = 4.
    const int panelWidth = std::min(popoverWidth, width() - 8);
    const int panelHeight = std::min(systemScene::popoverHeight(*target_), height() - 8);
    int x = area.center().x() - panelWidth / 2;
    int y = target_->kind == TessarineSystemTarget::Kind::midi ? area.top() - panelHeight : area.bottom();
    x = std::clamp(x, 4, std::max(4, width() - panelWidth - 4));
    // In a view 700 high, a drive area ending at 500 would push its 310 high panel past the
    // bottom, so y becomes 386. The inner max keeps the upper bound from falling below 4, as
    // std::clamp requires.
    y = std::clamp(y, 4, std::max(4, height() - panelHeight - 4));
    popover_->setGeometry(x, y, panelWidth, panelHeight);
    popover_->show();
    popover_->raise();
}

void TessarineSystemView::mousePressEvent(QMouseEvent* event) {
    // A click on the scene outside the popover dismisses it.
    setTarget(std::nullopt);
    QWidget::mousePressEvent(event);
}

void TessarineSystemView::keyPressEvent(QKeyEvent* event) {
    // An open panel's own shortcut handles Escape first. This covers a target without a panel,
    // such as a drive that has no bay; with no target the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && target_) {
        setTarget(std::nullopt);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
