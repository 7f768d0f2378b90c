/*
 * Builds the card's widgets once, in the constructor, from top to bottom: heading, machine,
 * instructions, command, reasons and controls. The setupCard functions decide the wording and
 * whether a part exists, detailStyle makes the labels, and addContent appends each finished part.
 * The card keeps neither the release nor its labels, so showing other data takes a new card.
 * Object names are set along the way so that single parts can be found.
 */
#include "ui/Library/Detail/SetupCard.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/CardFrame.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/DetailStyle.h"
#include "ui/Library/Detail/SetupCardPresenter.h"

using detailStyle::Text;

namespace {
// The command box: the command in a monospaced font on the window background.
QWidget* commandBox(const QString& command, QWidget* parent) {
    auto* box = new CardFrame({6, [] { return TessarinePalette::canvasTop(); },
                               [] { return QColor(Qt::transparent); }, 0, BorderPlacement::inside},
                              parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    QLabel* text = detailStyle::selectable(command, Text::callout, false, box);
    // The label is styled a second time because the call that made it does not ask for the
    // monospaced face.
    detailStyle::apply(text, Text::callout, true);
    // Each guest command has its own line, so a wrapped long command would look like two commands.
    text->setWordWrap(false);
    text->setObjectName(detailId::loadingCommand);
    layout->addWidget(text);
    return box;
}
} // namespace

// The two flags only pass through to loadingInstructions, where they choose between the drive list
// and the catalog's own text.
SetupCard::SetupCard(const library::SoftwareLibraryRelease& release, bool companionBacked,
                     bool insertsDiskSet, QWidget* parent)
    : SecondaryCard(parent) {
    setObjectName(detailId::setupCard);
    const library::SoftwareLibrarySetup& setup = release.setup;
    addContent(detailStyle::symbolLabel(setupCard::header(), QStringLiteral("play.rectangle"), Text::headline,
                                        this));

    if (const auto profile = setup.profile()) {
        // Name and parts share one widget so that they form a single item of the card with their
        // own spacing of 2. The parts line is nested under the profile: a setup without a profile
        // shows no processor or memory here.
        auto* machine = new QWidget(this);
        auto* lines = new QVBoxLayout(machine);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        QLabel* name =
            detailStyle::label(setupCard::profileName(*profile), Text::subheadline, false, machine);
        detailStyle::apply(name, Text::subheadline, false, QFont::Medium);
        name->setObjectName(detailId::profile);
        lines->addWidget(name);
        if (const auto line = setupCard::machineLine(setup)) {
            QLabel* parts = detailStyle::label(*line, Text::caption, true, machine);
            parts->setObjectName(detailId::machine);
            lines->addWidget(parts);
        }
        addContent(machine);
    }

    // This part is added without a test, since loadingInstructions returns a substitute sentence
    // when the catalog text is empty.
    QLabel* instructions = detailStyle::selectable(
        setupCard::loadingInstructions(release, companionBacked, insertsDiskSet), Text::callout, false, this);
    instructions->setObjectName(detailId::loadingInstructions);
    addContent(instructions);

    // loadingInstructions makes this same commandText test before it cuts the command out of its
    // text. The two must stay in step, or the command would be shown twice or not at all.
    if (const auto command = setupCard::commandText(setup)) {
        addContent(commandBox(*command, this));
    }
    if (const auto reasons = setupCard::reasonsText(setup)) {
        QLabel* text = detailStyle::label(*reasons, Text::callout, true, this);
        text->setObjectName(detailId::reasons);
        addContent(text);
    }
    const std::vector<setupCard::ControlRow> controls = setupCard::controlRows(release);
    // The header belongs to the group, so without rows the whole group is left out rather than a
    // header standing alone.
    if (!controls.empty()) {
        auto* group = new QWidget(this);
        auto* rows = new QVBoxLayout(group);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        SymbolLabel* header = detailStyle::symbolLabel(
            setupCard::controlsHeader(), QStringLiteral("gamecontroller"), Text::subheadline, group);
        detailStyle::apply(header->textLabel(), Text::subheadline, false, QFont::Medium);
        rows->addWidget(header);
        for (const setupCard::ControlRow& control : controls) {
            QLabel* row = detailStyle::selectable(control.text, Text::callout, false, group);
            row->setObjectName(control.identifier);
            rows->addWidget(row);
        }
        addContent(group);
    }
}
