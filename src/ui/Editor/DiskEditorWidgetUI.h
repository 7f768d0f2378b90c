#pragma once

#include "editor/DiskEditorUI.h"
#include "ui/Kit/ViewContext.h"

#include <QPointer>
#include <QWidget>

// The editor's alerts and file panels shown on a window through the context's prompts (tests answer
// them with fake prompts). Escape answers "Cancel" when the alert has it, else the first button,
// so Escape never discards or deletes. With the window gone every question is declined.
//
// The companion integration may also use one on a session window for the editor host's
// activity alert.
class DiskEditorWidgetUI : public DiskEditorUI {
  public:
    DiskEditorWidgetUI(QWidget* window, const ViewContext& context) : window_(window), context_(context) {}

    QCoro::Task<int> showAlert(Alert alert) override;
    QCoro::Task<QList<QUrl>> chooseFiles(QString title) override;
    QCoro::Task<std::optional<QUrl>> chooseFolder(QString title) override;
    QCoro::Task<std::optional<QUrl>> chooseSaveFile(QString title, QString proposedName) override;

    // The answer Escape gives for these buttons.
    static int escapeButton(const QStringList& buttons);

  private:
    QPointer<QWidget> window_;
    ViewContext context_;
};
