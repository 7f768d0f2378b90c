#include "ui/Updates/AppUpdateWidgetUserInterface.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/Updates/AppUpdatesPrivacyPresenter.h"
#include "ui/Updates/AppUpdatesPrivacyView.h"
#include "updates/AppUpdateController.h"

AppUpdateWidgetUserInterface::AppUpdateWidgetUserInterface(Opener opener, QObject* parent)
    : QObject(parent), opener_(std::move(opener)) {
    if (!opener_) {
        opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
}

AppUpdateWidgetUserInterface::~AppUpdateWidgetUserInterface() {
    delete settingsWindow_;
}

void AppUpdateWidgetUserInterface::present(const AppUpdateAlert& alert, std::function<void(int)> answered) {
    // A sheet on the key window when it has none attached, otherwise application-modal.
    QWidget* key = QApplication::activeWindow();
    const bool asSheet = key && !QApplication::activeModalWidget();
    auto* box = new QMessageBox(asSheet ? key : nullptr);
    box->setObjectName(QStringLiteral("updates-alert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    box->setInformativeText(alert.informativeText);
    box->setWindowModality(asSheet ? Qt::WindowModal : Qt::ApplicationModal);
    QList<QPushButton*> buttons;
    for (const QString& title : alert.buttons) {
        // One role for all keeps the buttons in the given order.
        buttons.append(box->addButton(title, QMessageBox::ActionRole));
    }
    if (alert.defaultButton >= 0 && alert.defaultButton < buttons.size()) {
        box->setDefaultButton(buttons[alert.defaultButton]);
    }
    if (alert.escapeButton >= 0 && alert.escapeButton < buttons.size()) {
        box->setEscapeButton(buttons[alert.escapeButton]);
    }
    const int escape = alert.escapeButton;
    connect(box, &QMessageBox::finished, this, [box, buttons, escape, answered = std::move(answered)] {
        const auto chosen =
            static_cast<int>(buttons.indexOf(static_cast<QPushButton*>(box->clickedButton())));
        answered(chosen >= 0 ? chosen : escape);
    });
    box->open();
}

void AppUpdateWidgetUserInterface::openURL(const QUrl& url) {
    if (url.scheme() == QLatin1String("https")) {
        opener_(url);
    }
}

void AppUpdateWidgetUserInterface::showSettings() {
    if (!settingsWindow_) {
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("updates-privacy-window"));
        window->setWindowTitle(updates::pane::windowTitle());
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(makeAppUpdatesPrivacyView(controller_, window));
        window->setMinimumSize(500, 380);
        window->resize(560, 540);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            window->move(screen->availableGeometry().center() - window->rect().center());
        }
        settingsWindow_ = window; // closing only hides it
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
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
