#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class HelpBrowser;

// The help window's controller: one window, made on the first successful show() and kept (closing only
// hides it), showing the bundled help site.
class TessarineHelp : public QObject {
    Q_OBJECT
  public:
    // siteFolder: the folder holding the site's "index.html"; empty for the application's own site.
    explicit TessarineHelp(const QUrl& siteFolder = {}, QObject* parent = nullptr);
    ~TessarineHelp() override;

    // The program's one controller.
    static TessarineHelp& shared();
    static QUrl bundledSite();

    // Opens the help, or brings its window forward without reloading. When the site is missing, alerts
    // and makes no window (the next call tries again).
    void show();

    QWidget* window() const { return window_; }
    HelpBrowser* browser() const { return browser_; }

  private:
    QUrl siteFolder_;
    QPointer<QWidget> window_;
    HelpBrowser* browser_ = nullptr;
};
