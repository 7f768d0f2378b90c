#pragma once

#include <QWidget>
#include <array>

#include "ui/MainWindow/TessarinePage.h"

class QPushButton;

// The row of five page tabs of the Full presentation. Clicking a tab selects its page; the
// selected tab is drawn filled.
class TessarinePageTabs final : public QWidget {
    Q_OBJECT
  public:
    explicit TessarinePageTabs(QWidget* parent = nullptr);

    TessarinePage selection() const { return selection_; }
    void setSelection(TessarinePage page);
    // The tab of a page (tests click it).
    QPushButton* tab(TessarinePage page) const;

  signals:
    void selectionChanged(TessarinePage page);

  private:
    void updateTabs();
    void applyColours();

    TessarinePage selection_ = TessarinePage::disks;
    std::array<QPushButton*, 5> tabs_{};
};
