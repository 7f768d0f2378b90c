#include "ui/Updates/AppUpdateWidgetUserInterface.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Kit/WindowRegistry.h"
#include "ui/Settings/AppUpdatesPrivacyPresenter.h"
#include "ui/Settings/AppUpdatesPrivacyView.h"
#include "updates/AppUpdateController.h"

AppUpdateWidgetUserInterface::AppUpdateWidgetUserInterface(const ViewContext& context, QObject* parent)
    : QObject(parent), context_(context) {
    context_.windows().add(windowId::updatesPrivacy, [this] { return makeSettingsWindow(); });
}

// The registry keeps the window (and deletes it with itself); its view follows the controller weakly.
AppUpdateWidgetUserInterface::~AppUpdateWidgetUserInterface() = default;

QObject* AppUpdateWidgetUserInterface::alertWindow() const {
    // A sheet on the key window when it has none attached, otherwise application-modal.
    QWidget* key = QApplication::activeWindow();
    return key && !QApplication::activeModalWidget() ? key : nullptr;
}

void AppUpdateWidgetUserInterface::openURL(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) {
        platform::openOrExplain(context_.prompts(), alertWindow(), url);
    }
}

void AppUpdateWidgetUserInterface::showSettings() {
    context_.windows().open(windowId::updatesPrivacy);
}

QWidget* AppUpdateWidgetUserInterface::settingsWindow() const {
    return context_.windows().window(windowId::updatesPrivacy);
}

QWidget* AppUpdateWidgetUserInterface::makeSettingsWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(windowId::updatesPrivacy);
    window->setWindowTitle(updates::pane::windowTitle());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeAppUpdatesPrivacyView(controller_, window));
    window->setMinimumSize(500, 380);
    window->resize(560, 540);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    return window; // closing only hides it
}

bool AppUpdateWidgetUserInterface::readyForLaunchCheck() const {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive || QApplication::activeModalWidget()) {
        return false;
    }
    QWidget* key = QApplication::activeWindow();
    if (!key) {
        return false;
    }
    // Not a panel or a sheet itself; the modal check above covers a sheet attached to it.
    const Qt::WindowType type = key->windowType();
    return type != Qt::Tool && type != Qt::Sheet && type != Qt::Popup && !qobject_cast<QDialog*>(key);
}

void AppUpdateWidgetUserInterface::watchForLaunchCheck(std::function<void()> attempt) {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) {
        return;
    }
    connect(application, &QGuiApplication::applicationStateChanged, this,
            [attempt](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    attempt();
                }
            });
    // A window becoming key, and a sheet ending (its window loses focus to the one below).
    connect(application, &QGuiApplication::focusWindowChanged, this, [attempt](QWindow* window) {
        if (window) {
            attempt();
        }
    });
}
