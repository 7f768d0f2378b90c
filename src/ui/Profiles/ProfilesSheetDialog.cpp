#include "ui/Profiles/ProfilesSheetDialog.h"

#include "ui/Kit/TextRoles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/Kit/Divider.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Profiles/TessarineProfilesView.h"

ProfilesSheetDialog::ProfilesSheetDialog(const ViewContext& context, TessarineWorkspaceModel& model,
                                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Personal Profiles"));
    setWindowModality(Qt::WindowModal);
    // Texts and buttons the view leaves to the platform are body text and follow the text size.
    setTextRole(this, TextRole::body);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    view_ = new TessarineProfilesView(context, model);
    stack->addWidget(view_, 1);
    stack->addWidget(new Divider);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(16, 10, 16, 12);
    row->addStretch(1);
    auto* done = new TessarineButton(QStringLiteral("Done"));
    done->setObjectName(profileId::sheetDone);
    done->setAutoDefault(false);
    row->addWidget(done);
    stack->addLayout(row);
    // Escape reaches QDialog::reject, which closes the sheet like "Done".
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}
