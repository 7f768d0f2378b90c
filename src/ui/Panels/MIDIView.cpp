/*
 * Shows the host's MIDI status and passes the stop request on to the session. The constructor
 * builds the fixed widgets once, with the badges taken from a default status, then runs refresh
 * for the live values. After that each midiChanged signal reads the whole status again and updates
 * every part, so no signal carries data of its own. Only the status lines are rebuilt, and only
 * when they differ from the copy in shownLines_.
 */
#include "ui/Panels/MIDIView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/DashboardMetricBadge.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/StatusPill.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineMetricGrid.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Panels/DeviceCardParts.h"
#include "ui/Panels/DevicePresenters.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/PanelStrings.h"

// statusLinesLayout_ is constructed on statusLines_, so the card has to stay declared before its
// layout in the class. The pill's "Idle" is a starting value that refresh replaces before the
// constructor returns.
MIDIView::MIDIView(const ViewContext& context, QWidget* parent)
    : DashboardSection(QStringLiteral("Audio"), QStringLiteral("MIDI"),
                       QStringLiteral("Live status for the /MIDI virtual channel."), parent),
      host_(&context.session().observer()), session_(&context.session()),
      pill_(new StatusPill(QStringLiteral("Idle"), idleStateColour())), error_(new ErrorBox),
      statusLines_(new CardFrame(
          {10, [] { return QColor(0, 0, 0, 51); }, TessarinePalette::border, 1, BorderPlacement::inside})),
      statusLinesLayout_(new QVBoxLayout(statusLines_)) {
    setObjectName(panelId::midi);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    pill_->setObjectName(panelId::midiState);
    auto* stop = new TessarineButton(QStringLiteral("Stop MIDI"), QStringLiteral("stop.fill"));
    stop->setObjectName(panelId::midiStop);
    stop->setFill(TessarinePalette::accentMuted());
    tsControlSize(stop, ControlSize::small);
    stop->setToolTip(QStringLiteral("Stop MIDI playback and send all-notes-off to the selected output."));
    connect(stop, &QPushButton::clicked, this, &MIDIView::stopMIDI);
    header->addWidget(pill_);
    header->addStretch(1);
    header->addSpacing(12);
    header->addWidget(stop);
    contentLayout()->addLayout(header);

    auto* grid = new TessarineMetricGrid(140);
    QList<QWidget*> items;
    // A default status is enough here because only the titles and the number of metrics last;
    // refresh overwrites the values. The order in badges_ matters, as refresh pairs badges with
    // metrics by position.
    for (const StatisticItem& item : midiPresenter::metrics(TessarineMIDIStatus{})) {
        auto* badge = new DashboardMetricBadge(item.title, item.value);
        badge->setObjectName(panelId::badge(panelId::midi, item.title));
        badges_.push_back(badge);
        items << badge;
    }
    grid->setItems(items);
    contentLayout()->addWidget(grid);

    error_->setObjectName(panelId::midiError);
    contentLayout()->addWidget(error_);
    statusLines_->setObjectName(panelId::midiStatusLines);
    statusLinesLayout_->setContentsMargins(10, 10, 10, 10);
    statusLinesLayout_->setSpacing(6);
    statusLines_->hide();
    contentLayout()->addWidget(statusLines_);
    // Space beyond what the card needs (a tall popover) stays below its content.
    contentLayout()->addStretch(1);

    // The signal reports later changes only, hence the direct call after it to show the present
    // status.
    connect(host_, &HostObserver::midiChanged, this, &MIDIView::refresh);
    refresh();
}

void MIDIView::refresh() {
    // With the host gone the card falls back to a default status instead of keeping the last
    // values on screen.
    const TessarineMIDIStatus status = host_ ? host_->midiStatus() : TessarineMIDIStatus{};
    const QString state = panelText::fromEngine(status.state);
    pill_->setState(state, midiPresenter::stateColour(state));
    const std::vector<StatisticItem> metrics = midiPresenter::metrics(status);
    // Titles are not updated, so midiPresenter::metrics must give the same items in the same order
    // for any status. If the lengths differ, the loop stops at the shorter: an eighth metric for
    // seven badges would not be shown.
    for (std::size_t i = 0; i < metrics.size() && i < badges_.size(); ++i) {
        badges_[i]->setValue(metrics[i].value);
    }
    // A status without an error passes empty text, so an earlier message does not outlive it.
    error_->setError(status.lastError ? panelText::fromEngine(*status.lastError) : QString());
    // Unchanged lines keep their labels, and with them any text the user has selected; rebuilding
    // on each signal would lose the selection.
    if (status.statusLines != shownLines_) {
        shownLines_ = status.statusLines;
        // takeAt gives up the layout item but leaves the label a child of the card. Both are
        // deleted, the label first because it is reached through the item; otherwise old labels
        // would stay on the card outside the layout.
        while (QLayoutItem* item = statusLinesLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const std::string& line : shownLines_) {
            QLabel* label = makeTextLabel(panelText::fromEngine(line), TextRole::callout,
                                          TextStyle::secondary, nullptr, QFont::Medium);
            setTextRole(label, TextRole::callout, FontDesign::monospaced, QFont::Medium);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            statusLinesLayout_->addWidget(label);
        }
    }
    // Outside the comparison on purpose of the result: visibility follows the stored lines at each
    // refresh, even when nothing was rebuilt.
    statusLines_->setVisible(!shownLines_.empty());
}

void MIDIView::stopMIDI() {
    if (session_) {
        session_->stopMIDI();
    }
}
