/*
 * Opens the help site in a window of its own once its index page is known to exist. makeHelpWindow
 * chooses the site, forms the address of index.html and tests it as a file before it constructs
 * anything, so the constructor can take its entry page as present.
 */
#include "ui/Windows/TessarineHelp.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/Kit/EscapeCloses.h"
#include "ui/Windows/HelpBrowser.h"

namespace {

// QFileInfo reads Qt resources under a colon prefix, so qrc:/tessarine/site/index.html becomes
// :/tessarine/site/index.html. A URL that is neither qrc nor file gives an empty path, which fails
// the isFile test.
QString localPath(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
}

} // namespace

TessarineHelp::TessarineHelp(const ViewContext& context, const QUrl& siteFolder, const QUrl& entry,
                             QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("tessarine-help"));
    setWindowTitle(QStringLiteral("Tessarine Help"));
    closeOnEscape(this);
    setMinimumSize(640, 480);
    resize(1000, 760);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    browser_ = new HelpBrowser(siteFolder, context, this);
    layout->addWidget(browser_);
    browser_->setSource(entry);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Needs the resize above: at 1000 x 760 the window's own centre is (499, 379), subtracted
        // from the screen's.
        move(screen->availableGeometry().center() - rect().center());
    }
}

QUrl TessarineHelp::bundledSite() {
    return QUrl(QStringLiteral("qrc:/tessarine/site"));
}

TessarineHelp* makeHelpWindow(const ViewContext& context, const QUrl& siteFolder) {
    const QUrl site = siteFolder.isEmpty() ? TessarineHelp::bundledSite() : siteFolder;
    QUrl entry = site;
    entry.setPath(site.path() + QStringLiteral("/index.html"));
    if (!QFileInfo(localPath(entry)).isFile()) {
        platform::Alert alert;
        alert.title = QStringLiteral("The file couldn’t be opened because it doesn’t exist.");
        alert.style = platform::Alert::Style::critical;
        context.prompts().alert(nullptr, alert, [](int) {});
        return nullptr;
    }
    return new TessarineHelp(context, site, entry);
}
