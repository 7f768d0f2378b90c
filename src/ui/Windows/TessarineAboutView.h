#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/Kit/ViewContext.h"
#include "ui/Windows/CreditsAndNoticesSheet.h"
class QLabel;
class SecondaryAction;

// The About window: the application's icon, name, version and credits, and two actions (the release
// history window, the credits and notices sheet).
class TessarineAboutView : public QWidget {
    Q_OBJECT
  public:
    // The release history action opens (or brings forward) the release history window through the
    // context's registry; noticesPath is the acknowledgements file, empty for the application's own.
    explicit TessarineAboutView(const ViewContext& context, const QString& noticesPath = {},
                                QWidget* parent = nullptr);

    QLabel* versionLabel() const { return version_; }
    SecondaryAction* releaseHistoryAction() const { return releaseHistory_; }
    SecondaryAction* noticesAction() const { return notices_; }
    // The sheet while it is shown.
    CreditsAndNoticesSheet* noticesSheet() const { return sheet_; }
    void showNotices();

  protected:
    // Lays the actions out again, and fits the window's height to its content, whenever the texts
    // change size.
    bool event(QEvent* event) override;

  private:
    void fitToContent();

    QString noticesPath_;
    class QVBoxLayout* column_ = nullptr;
    class QBoxLayout* actions_ = nullptr;
    QLabel* version_;
    SecondaryAction* releaseHistory_;
    SecondaryAction* notices_;
    QPointer<CreditsAndNoticesSheet> sheet_;
};

// The About window as the window registry makes it.
TessarineAboutView* makeAboutWindow(const ViewContext& context);
