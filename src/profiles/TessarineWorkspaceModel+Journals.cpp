#include <QCoreApplication>
#include <QMetaObject>

#include "Drivers/DriveJournalFolder.h"
#include "profiles/TessarineWorkspaceModel.h"

void TessarineWorkspaceModel::watchJournals(std::shared_ptr<DriveJournalFolder> journals) {
    journals_ = std::move(journals);
    if (!journals_) {
        return;
    }
    const auto refresh = [this] {
        std::optional<QString> text;
        if (const std::optional<std::string> trouble =
                DriveJournalFolder::troubleText(journals_->troubles())) {
            text = QString::fromStdString(*trouble);
        }
        if (text != journalTrouble_) {
            journalTrouble_ = std::move(text);
            emit journalTroubleChanged();
        }
    };
    // Told on the thread that wrote (the guest's or the journals' queue): the window learns it on
    // the main thread, as long as the workspace is there.
    journals_->setTroubleListener([model = QPointer<TessarineWorkspaceModel>(this), refresh] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, refresh] {
                if (model) {
                    refresh();
                }
            },
            Qt::QueuedConnection);
    });
    refresh();
}
