#include "ui/Windows/TessarineHelp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/Kit/UserPrompts.h"
#include "ui/Windows/HelpBrowser.h"

namespace {

QString localPath(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
}

} // namespace

TessarineHelp::TessarineHelp(const QUrl& siteFolder, QObject* parent)
    : QObject(parent), siteFolder_(siteFolder.isEmpty() ? bundledSite() : siteFolder) {}

TessarineHelp::~TessarineHelp() {
    delete window_.data();
}

TessarineHelp& TessarineHelp::shared() {
    static auto* help = [] {
        auto* made = new TessarineHelp();
        // The window goes while the application can still take it down; the controller lives on.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { delete made->window_.data(); });
        return made;
    }();
    return *help;
}

QUrl TessarineHelp::bundledSite() {
    return QUrl(QStringLiteral("qrc:/tessarine/site"));
}

void TessarineHelp::show() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    QUrl entry = siteFolder_;
    entry.setPath(siteFolder_.path() + QStringLiteral("/index.html"));
    if (!QFileInfo(localPath(entry)).isFile()) {
        Alert alert;
        alert.title = QStringLiteral("The file couldn’t be opened because it doesn’t exist.");
        alert.style = Alert::Style::critical;
        UserPrompts::current().alert(nullptr, alert);
        return;
    }
    auto* window = new QWidget();
    window->setWindowTitle(QStringLiteral("Tessarine Help"));
    window->setMinimumSize(640, 480);
    window->resize(1000, 760);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new HelpBrowser(siteFolder_, window);
    layout->addWidget(browser_);
    window_ = window;
    browser_->setSource(entry);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}
