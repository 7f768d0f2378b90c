/*
 * Shows the host's log in a text view and carries out the card's controls. Each log signal first
 * updates text_, which records what the widget still lacks; logChanged then asks the pacer for a
 * redraw, and showLog takes the collected edit and applies it to the view and the line count.
 * While the panel is hidden only text_ moves on, and showEvent applies the backlog. The widget's
 * text must be changed through showLog alone, because text_ works out each edit from the length it
 * believes the widget has.
 */
#include "ui/Panels/LoggingPanelView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/StatisticsPresenter.h"
#include "ui/Panels/StreamTextView.h"

// text_ gets the same trim marker that showLog later puts into the view. The two must stay equal,
// since the marker's length goes into working out where the newly appended text starts.
LoggingPanelView::LoggingPanelView(const ViewContext& context, QWidget* parent)
    : DashboardSection(QStringLiteral("Diagnostics"), QStringLiteral("Activity Log"),
                       QStringLiteral("Protocol traffic and host events for the active connection."), parent),
      host_(&context.session().observer()), session_(&context.session()),
      detailed_(new QCheckBox(QStringLiteral("Detailed opcodes"))),
      count_(makeSteadyLabel(QString(), TextRole::callout, TextStyle::primary, nullptr, QFont::Medium)),
      view_(new StreamTextView), text_(HostObserver::trimMarker()),
      edits_(new FramePacer(this, [this] { showLog(); })) {
    setObjectName(panelId::activityLog);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* clear = new TessarineButton(QStringLiteral("Clear"), QStringLiteral("trash"));
    clear->setObjectName(panelId::activityLogClear);
    clear->setFill(TessarinePalette::accentMuted());
    connect(clear, &QPushButton::clicked, this, &LoggingPanelView::clearLog);
    auto* copy = new TessarineButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"));
    copy->setObjectName(panelId::activityLogCopy);
    connect(copy, &QPushButton::clicked, this, &LoggingPanelView::copyLog);
    detailed_->setObjectName(panelId::detailedOpcodes);
    setTextRole(detailed_, TextRole::callout, FontDesign::standard, QFont::DemiBold);
    detailed_->setToolTip(
        QStringLiteral("Includes frequent READ, WRITE, GETSTAT, and SETSTAT traffic in the activity "
                       "log. Leave this off for normal performance."));
    // Set before toggled is connected, so showing the current setting does not write it back to
    // the session.
    detailed_->setChecked(session_->linkState().detailedLogging);
    connect(detailed_, &QCheckBox::toggled, this, [this](bool on) {
        if (session_) {
            session_->setDetailedLogging(on);
        }
    });
    connect(session_, &TessarineSession::changed, detailed_, [this] {
        // Without the blocker a change made elsewhere would flip the box, emit toggled and call
        // setDetailedLogging again from inside the session's own notification.
        const QSignalBlocker block(detailed_);
        detailed_->setChecked(session_->linkState().detailedLogging);
    });
    count_->setObjectName(panelId::activityLogLineCount);
    count_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(clear);
    header->addWidget(copy);
    header->addWidget(detailed_);
    header->addWidget(count_);
    header->addStretch(1);
    contentLayout()->addLayout(header);

    // The log lies on a rounded panel-coloured card; the text view itself is transparent.
    auto* card =
        new CardFrame({10, TessarinePalette::panel, TessarinePalette::border, 1, BorderPlacement::inside});
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    view_->setObjectName(panelId::activityLogText);
    view_->setAccessibleName(QStringLiteral("Activity Log"));
    view_->setFrameShape(QFrame::NoFrame);
    view_->document()->setDocumentMargin(11);
    view_->viewport()->setAutoFillBackground(false);
    // Only the base is set, so the text colour keeps following the appearance (a style sheet would
    // fix the whole palette as it was, leaving dark text on a dark card after a switch).
    QPalette transparentBase;
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    view_->setPalette(transparentBase);
    setTextRole(view_, TextRole::callout, FontDesign::monospaced, QFont::Medium);
    cardLayout->addWidget(view_);
    card->setFixedHeight(logViewHeight);
    contentLayout()->addWidget(card);

    // The three handlers must run in the order the host emits them: an append or trim is relative
    // to the text left by the signals before it. Each updates text_ before asking for a redraw.
    connect(host_, &HostObserver::logAppended, this, [this](const QString& text) {
        text_.append(text);
        logChanged();
    });
    // The count is in UTF-16 units of the text as it stands, so it includes a marker left by an
    // earlier trim.
    connect(host_, &HostObserver::logTrimmed, this, [this](qsizetype replaced) {
        text_.replaceFront(replaced);
        logChanged();
    });
    connect(host_, &HostObserver::logReset, this, [this](const QString& text) {
        text_.reset(text);
        logChanged();
    });
    // The signals bring only later changes, so the log so far is loaded here. This first edit is a
    // full reset, and showLog is called directly because the panel is not visible yet and
    // logChanged would skip it.
    text_.reset(host_->logText());
    showLog();
}

void LoggingPanelView::logChanged() {
    // A hidden log catches up when it is shown.
    if (isVisible()) {
        edits_->changed();
    }
}

// logChanged passed over whatever arrived while hidden, so the backlog is handed to the pacer here
// and flushed at once. With no edit waiting, the view is left alone.
void LoggingPanelView::showEvent(QShowEvent* event) {
    DashboardSection::showEvent(event);
    if (text_.hasEdit()) {
        edits_->changed();
        edits_->flush();
    }
}

void LoggingPanelView::showLog() {
    // Taking the edit marks the widget as up to date, so it has to be applied in full. Example
    // with a 3-unit marker: the view holds 100 units, 40 are trimmed, then 10 are appended. The
    // edit removes 40, puts the marker and appends what follows unit 3 + 60 = 63, leaving 73 in
    // both.
    const LogViewText::Edit edit = text_.takeEdit();
    if (edit.reset) {
        view_->resetText(*edit.reset);
    } else {
        // A trim of zero units still puts a marker, so either condition alone calls for the front
        // edit.
        if (edit.removed > 0 || edit.marker) {
            view_->replaceFront(edit.removed, edit.marker ? HostObserver::trimMarker() : QString());
        }
        view_->appendText(edit.appended);
    }
    count_->setText(statisticsPresenter::lineCountText(text_.lineCount()));
}

// Leaves text_ and the view untouched; they change only when the host's log signals report it.
void LoggingPanelView::clearLog() {
    if (session_) {
        session_->clearLog();
    }
}

void LoggingPanelView::copyLog() {
    // Copies from the host rather than the view, which can be behind by the edits still pending.
    // With the host gone, the clipboard is set to empty text.
    QGuiApplication::clipboard()->setText(host_ ? host_->logText() : QString());
}
