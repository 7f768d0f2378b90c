/*
 * Builds a fixed-size dialog that reads its notices once, in the constructor; if that fails, the
 * fallback sentence appears in the same text box.
 */
#include "ui/Windows/CreditsAndNoticesSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Windows/AboutTexts.h"

CreditsAndNoticesSheet::CreditsAndNoticesSheet(const QString& noticesPath, QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)), done_(new QPushButton(QStringLiteral("Done"), this)) {
    setWindowTitle(QStringLiteral("Credits and Notices"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(680, 520);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(makeTextLabel(QStringLiteral("Credits and Notices"), TextRole::title2,
                                   TextStyle::primary, nullptr, QFont::Bold));

    text_->setReadOnly(true);
    // Must follow setReadOnly(), which resets these flags itself; the keyboard flag keeps the text
    // selectable without a mouse.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setPlainText(aboutTexts::notices(noticesPath));
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextRole(text_, TextRole::caption, FontDesign::monospaced);
    // The stretch gives the text all the height that the title and button row leave.
    stack->addWidget(text_, 1);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    row->addWidget(done_);
    stack->addLayout(row);
    // accept() also deletes the sheet when its opener has set WA_DeleteOnClose, as
    // TessarineAboutView does.
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
}
