#pragma once

#include <QTextBrowser>
#include <QUrl>

#include "ui/Kit/ViewContext.h"

// The help window's page view: it shows only pages of the help site, hands web links to the desktop's
// browser, and loads no picture or style sheet from outside the site.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    HelpBrowser(const QUrl& siteFolder, const ViewContext& context, QWidget* parent = nullptr);

    // Follows a link as a click would: resolved against the page shown, then decided by the policy.
    void followLink(const QUrl& link);

    QVariant loadResource(int type, const QUrl& name) override;

  private:
    QUrl siteFolder_;
    ViewContext context_;
};
