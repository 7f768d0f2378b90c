#include "ui/Windows/HelpBrowser.h"

#include "ui/Kit/TextRoles.h"
#include "ui/Windows/HelpNavigationPolicy.h"

HelpBrowser::HelpBrowser(const QUrl& siteFolder, const ViewContext& context, QWidget* parent)
    : QTextBrowser(parent), siteFolder_(siteFolder), context_(context) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(24);
    // The pages' text (and their headings, sized relative to it) follows the text size.
    setTextRole(this, TextRole::body);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

void HelpBrowser::followLink(const QUrl& link) {
    const QUrl target = source().isEmpty() ? link : source().resolved(link);
    switch (helpNavigation(target, siteFolder_)) {
    case HelpNavigation::allow:
        setSource(target);
        break;
    case HelpNavigation::openInBrowser:
        platform::openOrExplain(context_.prompts(), window(), target);
        break;
    case HelpNavigation::cancel:
        break;
    }
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name) {
    const QUrl target = source().isEmpty() ? name : source().resolved(name);
    // Anything the pages pull in (pictures, style sheets) comes from the site too, or not at all.
    if (helpNavigation(target, siteFolder_) != HelpNavigation::allow) {
        return {};
    }
    return QTextBrowser::loadResource(type, target);
}
