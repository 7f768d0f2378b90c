/*
 * Shows the details of one disk entry in a window-modal dialog and, when the model reports OS-9,
 * lets the user edit its access bits and owner. The constructor picks one of two layouts from
 * os9_: an editing form with Cancel and Save Changes, or a read-only view with Done. Checkboxes
 * write straight into permissions_, while the owner numbers stay as text in their fields; both
 * kinds of edit run refresh(), which works out again what is visible and enabled. save() parses
 * the fields and hands the result to the model, and reject() withdraws the model's request. The
 * OS-9 widget pointers stay null in the read-only layout, so code that uses them has to depend on
 * os9_.
 */
#include "ui/Editor/DiskEditorInformationSheet.h"
#include "ui/Editor/EditorIdentifiers.h"

#include "ui/Editor/EditorPresenter.h"
#include "ui/Editor/EditorStyle.h"

#include "editor/DiskImageEditorModel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using editorStyle::Text;

namespace {

// The text can be selected with the mouse so that a name or path can be copied. An object name is
// set only when the caller passes one.
QLabel* value(const QString& text, const QString& id = QString()) {
    QLabel* label = editorStyle::label(text, Text::body);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!id.isEmpty())
        label->setObjectName(id);
    return label;
}

} // namespace

// The initialisers run in the order the class declares its members: information_ takes over the
// parameter first, then permissions_ reads the member, because the parameter has been moved from.
// The mask 127 keeps the seven bits that have a checkbox (1 + 2 + 4 + 8 + 16 + 32 + 64); a stored
// value of 191 becomes 63. A null model gives the read-only layout.
DiskEditorInformationSheet::DiskEditorInformationSheet(DiskImageEditorModel* model,
                                                       DiskEditorInformation information, QWidget* parent)
    : QDialog(parent), model_(model), information_(std::move(information)), os9_(model && model->os9()),
      permissions_(information_.entry.permissions & 127) {
    setObjectName(editorId::infoSheet);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("File Information"));
    // The extra height on OS-9 makes room for the access and ownership boxes.
    setFixedSize(590, os9_ ? 660 : 440);
    const DiskEditorEntry& entry = information_.entry;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(editorStyle::label(QStringLiteral("File Information"), Text::headline));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    const QList<std::pair<QString, QLabel*>> rows{
        {QStringLiteral("Name"), value(entry.name, editorId::infoName)},
        {QStringLiteral("Path"), value(QStringLiteral("/") + entry.path)},
        {QStringLiteral("Entry type"),
         value(entry.directory ? QStringLiteral("Directory") : QStringLiteral("File"),
               editorId::infoDirectory)},
        {QStringLiteral("Type"), value(entry.type)},
        {QStringLiteral("Size"), value(QStringLiteral("%1 bytes").arg(entry.size))}};
    // The position in the list is also the grid row, so reordering the list reorders the display.
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(editorStyle::label(rows[i].first, Text::body, true), i, 0);
        grid->addWidget(rows[i].second, i, 1);
    }
    // Spare width goes to the values, which keeps the titles in a narrow column.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    if (os9_) {
        auto* accessBox = new QGroupBox(QStringLiteral("OS-9 Access"), this);
        auto* accessLayout = new QVBoxLayout(accessBox);
        auto* bits = new QGridLayout;
        bits->setHorizontalSpacing(20);
        bits->setVerticalSpacing(10);
        bits->setContentsMargins(8, 8, 8, 8);
        bits->addWidget(editorStyle::label(QStringLiteral("Owner"), Text::body), 0, 0);
        // Each box stands for one bit of permissions_: 1, 2 and 4 for the owner, 8, 16 and 32 for
        // the public. Owner read and write plus public read is 1 + 2 + 8 = 11.
        bits->addWidget(
            access(QStringLiteral("Read"), 1, editorId::infoOwnerRead, QStringLiteral("Owner Read")), 0, 1);
        bits->addWidget(
            access(QStringLiteral("Write"), 2, editorId::infoOwnerWrite, QStringLiteral("Owner Write")), 0,
            2);
        bits->addWidget(
            access(QStringLiteral("Execute"), 4, editorId::infoOwnerExecute, QStringLiteral("Owner Execute")),
            0, 3);
        bits->addWidget(editorStyle::label(QStringLiteral("Public"), Text::body), 1, 0);
        bits->addWidget(
            access(QStringLiteral("Read"), 8, editorId::infoPublicRead, QStringLiteral("Public Read")), 1, 1);
        bits->addWidget(
            access(QStringLiteral("Write"), 16, editorId::infoPublicWrite, QStringLiteral("Public Write")), 1,
            2);
        bits->addWidget(access(QStringLiteral("Execute"), 32, editorId::infoPublicExecute,
                               QStringLiteral("Public Execute")),
                        1, 3);
        // Column 4 holds no widget; it absorbs the spare width so the checkboxes stay together on
        // the left.
        bits->setColumnStretch(4, 1);
        accessLayout->addLayout(bits);
        QCheckBox* single =
            access(QStringLiteral("Single access (non-shareable)"), 64, editorId::infoSingleAccess,
                   QStringLiteral("Single access (non-shareable)"));
        single->setToolTip(
            QStringLiteral("Allows only one opener at a time; this is the OS-9 single-access attribute."));
        single->setContentsMargins(8, 0, 8, 8);
        accessLayout->addWidget(single);
        layout->addWidget(accessBox);

        auto* ownerBox = new QGroupBox(QStringLiteral("OS-9 Ownership"), this);
        auto* ownerLayout = new QVBoxLayout(ownerBox);
        auto* fields = new QHBoxLayout;
        fields->setSpacing(10);
        fields->setContentsMargins(8, 8, 8, 8);
        group_ = new QLineEdit(QString::number(entry.group), this);
        group_->setObjectName(editorId::infoOwnerGroup);
        group_->setPlaceholderText(QStringLiteral("Group ID"));
        group_->setFixedWidth(70);
        user_ = new QLineEdit(QString::number(entry.owner), this);
        user_->setObjectName(editorId::infoOwnerUser);
        user_->setPlaceholderText(QStringLiteral("User ID"));
        user_->setFixedWidth(70);
        fields->addWidget(editorStyle::label(QStringLiteral("Group ID"), Text::body));
        fields->addWidget(group_);
        fields->addStretch(1);
        fields->addWidget(editorStyle::label(QStringLiteral("User ID"), Text::body));
        fields->addWidget(user_);
        ownerLayout->addLayout(fields);
        // Starts empty; refresh() fills it from the two fields and hides it when there is no line
        // to show.
        ownerID_ = editorStyle::label(QString(), Text::callout);
        ownerID_->setObjectName(editorId::infoOwnerId);
        ownerID_->setContentsMargins(8, 0, 8, 0);
        ownerLayout->addWidget(ownerID_);
        // In numbers, group 1 and user 2 make the owner ID 1 * 256 + 2 = 258, which is why neither
        // field may go above 255.
        QLabel* note =
            editorStyle::label(QStringLiteral("OS-9 stores one owner ID. The Owner column shows its high "
                                              "and low bytes as group.user; enter each from 0 to 255."),
                               Text::caption, true);
        note->setWordWrap(true);
        note->setContentsMargins(8, 0, 8, 8);
        ownerLayout->addWidget(note);
        layout->addWidget(ownerBox);

        // The wording is fixed here; refresh() only shows or hides the label.
        validation_ = editorStyle::label(
            QStringLiteral("⚠ Group ID and User ID must each be a whole number from 0 to 255."),
            Text::callout);
        validation_->setObjectName(editorId::infoValidation);
        editorStyle::setRed(validation_);
        layout->addWidget(validation_);
        // Connected after both fields have their first text. refresh() also uses save_ and error_,
        // which are created further down, so no field may change between here and the end of the
        // constructor.
        connect(user_, &QLineEdit::textChanged, this, &DiskEditorInformationSheet::refresh);
        connect(group_, &QLineEdit::textChanged, this, &DiskEditorInformationSheet::refresh);
    }

    auto* details = new QPlainTextEdit(this);
    details->setObjectName(editorId::infoDetails);
    details->setReadOnly(true);
    details->setPlainText(information_.details);
    editorStyle::apply(details, Text::callout, true);
    details->setMinimumHeight(90);
    // The stretch factor gives the details the height left over by the other rows.
    layout->addWidget(details, 1);

    // Created for both layouts, because refresh() writes to it whatever os9_ says.
    error_ = editorStyle::label(QString(), Text::callout);
    error_->setObjectName(editorId::infoError);
    error_->setWordWrap(true);
    editorStyle::setRed(error_);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    if (os9_) {
        QLabel* note = editorStyle::label(
            QStringLiteral("Changes stay in the editor until the disk image is applied or saved."),
            Text::caption, true);
        note->setWordWrap(true);
        buttons->addWidget(note, 1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(editorId::infoCancel);
        // Push buttons in a QDialog are auto-default, so a focused Cancel would otherwise take
        // over the Enter key from Save Changes.
        cancel->setAutoDefault(false);
        save_ = new QPushButton(QStringLiteral("Save Changes"), this);
        save_->setObjectName(editorId::infoSave);
        save_->setDefault(true);
        buttons->addWidget(cancel);
        buttons->addWidget(save_);
        connect(cancel, &QPushButton::clicked, this, &DiskEditorInformationSheet::reject);
        connect(save_, &QPushButton::clicked, this, &DiskEditorInformationSheet::save);
    } else {
        buttons->addStretch(1);
        auto* done = new QPushButton(QStringLiteral("Done"), this);
        done->setObjectName(editorId::infoDone);
        done->setDefault(true);
        buttons->addWidget(done);
        // Done uses reject() as well, so this way of closing also clears the model's request.
        connect(done, &QPushButton::clicked, this, &DiskEditorInformationSheet::reject);
    }
    layout->addLayout(buttons);
    // Runs last because it needs the widgets of the chosen layout to exist.
    refresh();
}

QCheckBox* DiskEditorInformationSheet::access(const QString& title, int bit, const QString& id,
                                              const QString& label) {
    auto* box = new QCheckBox(title, this);
    box->setObjectName(id);
    box->setAccessibleName(label);
    // Set before the signal is connected; otherwise an initially checked box would call refresh()
    // while the owner fields are still null.
    box->setChecked(permissions_ & bit);
    connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
        // Changes this one bit and leaves the others: with permissions_ at 11, clearing bit 2
        // gives 9 and setting it again gives 11.
        permissions_ = on ? (permissions_ | bit) : (permissions_ & ~bit);
        refresh();
    });
    return box;
}

void DiskEditorInformationSheet::refresh() {
    // Disabling the dialog disables its child widgets too, so no edit can be made while the model
    // is busy.
    if (model_)
        setEnabled(!model_->busy());
    if (os9_) {
        // An empty result from ownerID() marks the text as unusable; one such field is enough to
        // show the warning and block saving.
        const bool valid =
            editorPresenter::ownerID(user_->text()) && editorPresenter::ownerID(group_->text());
        const std::optional<QString> line = editorPresenter::ownerIDLine(user_->text(), group_->text());
        ownerID_->setText(line.value_or(QString()));
        ownerID_->setVisible(line.has_value());
        validation_->setVisible(!valid);
        const DiskEditorEntry& entry = information_.entry;
        // Compares the entry as it was opened with the current edits, so saving needs valid owner
        // numbers and a real difference.
        save_->setEnabled(valid &&
                          editorPresenter::informationChanged(entry.permissions, entry.owner, entry.group,
                                                              permissions_, user_->text(), group_->text()));
    }
    const std::optional<QString> error = model_ ? model_->error() : std::nullopt;
    error_->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    error_->setVisible(error.has_value());
}

// Parses the fields again instead of relying on the button state, since both optionals must hold a
// value before they are dereferenced. The user goes before the group in the call, the reverse of
// the order on screen; both are plain integers, so the compiler would not notice a swap. The
// dialog is not closed here.
void DiskEditorInformationSheet::save() {
    const std::optional<int> user = editorPresenter::ownerID(user_->text());
    const std::optional<int> group = editorPresenter::ownerID(group_->text());
    if (!model_ || !user || !group)
        return;
    model_->applyInformation(information_, permissions_, *user, *group);
}

// The id comparison keeps a request that has since replaced this one from being cleared along with
// it.
void DiskEditorInformationSheet::reject() {
    QDialog::reject();
    if (model_ && model_->information() && model_->information()->id == information_.id)
        model_->setInformation(std::nullopt);
}
