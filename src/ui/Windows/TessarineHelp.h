#pragma once

#include <QUrl>
#include <QWidget>

#include "ui/Kit/ViewContext.h"

class HelpBrowser;

// The help window: the bundled help site in a browser that stays on the site. The window registry
// makes it once (closing only hides it) and raises it, on the page it was left at, when it is asked
// for again.
class TessarineHelp : public QWidget {
    Q_OBJECT
  public:
    // Shows `entry`, a page of the site in `siteFolder`.
    TessarineHelp(const ViewContext& context, const QUrl& siteFolder, const QUrl& entry,
                  QWidget* parent = nullptr);

    HelpBrowser* browser() const { return browser_; }

    static QUrl bundledSite();

  private:
    HelpBrowser* browser_;
};

// The help window as the registry makes it, on the site in `siteFolder` (empty: the application's own).
// When the site has no index page it alerts and makes no window, so the next request tries again.
TessarineHelp* makeHelpWindow(const ViewContext& context, const QUrl& siteFolder = {});
