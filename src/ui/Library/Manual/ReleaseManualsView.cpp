/*
 * Turns a release's catalog records into widgets, once, while the constructors run. The manuals
 * list and the facts stack both ask the presenter for plain values first and then add a child
 * widget per value to one vertical layout, in the order received. Neither view keeps the records,
 * so a changed release needs a new view. Clicks leave through copies held by the button handlers:
 * a readable manual goes to the caller's callback, a source link to the platform's web link
 * prompt. readManual() is the step that hands a manual to the library's manual model.
 */
#include "ui/Library/Manual/ReleaseManualsView.h"

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "library/SoftwareLibraryModel.h"
#include "platform/Prompts.h"
#include "ui/Kit/DisclosureGroup.h"
#include "ui/Kit/Divider.h"
#include "ui/Kit/LinkButton.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Library/Manual/ManualIdentifiers.h"
#include "ui/Library/Manual/ReleaseFactsPresenter.h"

namespace {

// Word wrap lets a long title or credit grow downwards in a narrow column instead of forcing the
// column wider.
QLabel* plainLabel(const QString& text, double size, QFont::Weight weight, TextStyle style, QWidget* parent) {
    QLabel* label = makeTextLabel(text, size, weight, style, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

void readManual(library::SoftwareLibraryModel& model, const library::SoftwareLibraryAsset& asset,
                const std::function<void()>& showManual) {
    // The model is told to open the manual before the reader is presented, so the reader finds the
    // model already working on this manual rather than on the previous one.
    model.manual().open(asset, QDir(model.state().directory()).filePath(QStringLiteral("Manuals")),
                        model.presentationCompanionAccess());
    // An empty function is allowed: the manual is then opened without presenting anything, where
    // calling it would throw std::bad_function_call.
    if (showManual) {
        showManual();
    }
}

ReleaseManualsView::ReleaseManualsView(const library::SoftwareLibraryRelease& release,
                                       const ViewContext& context, Read read, QWidget* parent)
    : QWidget(parent) {
    setObjectName(manualIds::manualsList);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const std::vector<ReleaseManualRow> rows = releaseManualRows(release);
    // Without rows the widget hides itself and returns before the heading is added, so no lone
    // "Manuals" title can appear. The layout stays empty.
    if (rows.empty()) {
        hide();
        setVisible(false);
        return;
    }
    column->addWidget(plainLabel(QStringLiteral("Manuals"), 13, QFont::DemiBold, TextStyle::primary, this));
    for (const ReleaseManualRow& row : rows) {
        QPushButton* button = makeLinkButton(row.name, row.symbol, TextRole::callout, this);
        button->setToolTip(row.help);
        if (row.readsInReader) {
            button->setObjectName(row.objectName);
            // The handler outlives the local rows vector, so it captures a copy of the asset.
            // Capturing the loop's row by reference would dangle once the constructor returns.
            const library::SoftwareLibraryAsset asset = row.asset;
            connect(button, &QPushButton::clicked, this, [read, asset] {
                if (read) {
                    read(asset);
                }
            });
        } else {
            const QUrl link = row.link;
            // The context and link are captured by value for the same reason, while window() is
            // asked at click time, because the view may be placed in another window after it was
            // built.
            connect(button, &QPushButton::clicked, this,
                    [this, context, link] { platform::openWebLink(context.prompts(), link, window()); });
        }
        column->addWidget(button, 0, Qt::AlignLeft);
    }
}

ReleaseFactsView::ReleaseFactsView(const library::SoftwareLibraryRelease& release,
                                   const library::SoftwareLibraryTitle& title, const ViewContext& context,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(manualIds::facts);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    const ReleaseFacts facts = releaseFacts(release, title);
    for (const ReleaseFact& fact : facts.facts) {
        switch (fact.kind) {
        case ReleaseFact::Kind::name: {
            QLabel* name = plainLabel(fact.value, 12, QFont::Normal, TextStyle::primary, this);
            name->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(name);
            break;
        }
        case ReleaseFact::Kind::row: {
            auto* line = new QWidget(this);
            auto* pair = new QHBoxLayout(line);
            pair->setContentsMargins(0, 0, 0, 0);
            QLabel* label = plainLabel(fact.label, 12, QFont::Normal, TextStyle::secondary, line);
            label->setAccessibleName(fact.label);
            QLabel* value = plainLabel(fact.value, 12, QFont::Normal, TextStyle::primary, line);
            // The value's accessible name carries the label too, since the two are separate
            // widgets: label "Year" with value "1991" is announced as "Year: 1991".
            value->setAccessibleName(fact.label + QStringLiteral(": ") + fact.value);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            pair->addWidget(label);
            // The stretch gives the value the spare width, and with its right alignment this
            // pushes values to the right edge while labels stay at the left.
            pair->addWidget(value, 1);
            column->addWidget(line);
            break;
        }
        case ReleaseFact::Kind::text:
            column->addWidget(plainLabel(fact.value, 12, QFont::Normal, TextStyle::primary, this));
            break;
        case ReleaseFact::Kind::note:
            column->addWidget(plainLabel(fact.value, 10, QFont::Normal, TextStyle::secondary, this));
            break;
        }
    }
    if (!facts.sources.empty()) {
        column->addWidget(new Divider(Qt::Horizontal, this));
        column->addWidget(plainLabel(QStringLiteral("Artwork & manual sources"), 12, QFont::Medium,
                                     TextStyle::primary, this));
        for (const ReleaseSource& source : facts.sources) {
            // A source gets a widget of its own so that its lines sit 3 pixels apart, while the
            // outer column keeps 9 pixels between entries.
            auto* entry = new QWidget(this);
            auto* stack = new QVBoxLayout(entry);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(3);
            // A source without a link becomes a plain label, so there is nothing to click. The
            // optional is read only inside this branch.
            if (source.link) {
                QPushButton* link = makeLinkButton(source.name, QString(), TextRole::callout, entry);
                const QUrl url = *source.link;
                connect(link, &QPushButton::clicked, this,
                        [this, context, url] { platform::openWebLink(context.prompts(), url, window()); });
                stack->addWidget(link, 0, Qt::AlignLeft);
            } else {
                stack->addWidget(plainLabel(source.name, 12, QFont::Normal, TextStyle::primary, entry));
            }
            stack->addWidget(plainLabel(source.credit, 12, QFont::Normal, TextStyle::secondary, entry));
            if (source.suggestedMatch) {
                stack->addWidget(
                    plainLabel(QStringLiteral("Suggested match from Archive names; corrections are welcome."),
                               10, QFont::Normal, TextStyle::secondary, entry));
            }
            column->addWidget(entry);
        }
    }
    // "File identity", collapsed at first.
    auto* digest = new QLabel;
    // Plain text is set before the digest goes in, so the label shows it literally and doesn't
    // check it for rich text.
    digest->setTextFormat(Qt::PlainText);
    digest->setText(facts.packageSHA256);
    digest->setWordWrap(true);
    setTextRole(digest, TextRole::caption, FontDesign::monospaced);
    digest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* identity = new DisclosureGroup(QStringLiteral("File identity"), digest, 4, this);
    identity->titleButton()->setObjectName(manualIds::fileIdentity);
    column->addWidget(identity);
    column->addStretch(1); // the facts keep to the top when given more room
}
