/*
 * Builds the printer card once and afterwards changes only the values, colours and visibility of
 * its widgets. The host's printerChanged signal leads to refresh(), which reads one status
 * snapshot and spreads it over the pill, badges, destination, error and preview. The buttons work
 * the other way: Clear acts on the session, Show Last Job opens a folder, and Output Settings
 * calls the function supplied by the creator. Host and session are held by QPointer, so they are
 * tested before use.
 */
#include "ui/Panels/PrinterView.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/DashboardMetricBadge.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/StatusPill.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarineMetricGrid.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Panels/DeviceCardParts.h"
#include "ui/Panels/DevicePresenters.h"
#include "ui/Panels/PanelIdentifiers.h"
#include "ui/Panels/PanelStrings.h"

namespace {

// A plain button in the window's standard look, with a symbol.
QPushButton* plainButton(const QString& title, const QString& symbol) {
    auto* button = new QPushButton(TessarineSymbols::icon(symbol, QPalette::WindowText), title);
    setTextRole(button, TextRole::subheadline);
    return button;
}

} // namespace

// An empty homeFolder falls back to the user's home from QDir. The widgets made in the initialiser
// list have no parent yet; adding them to the layouts below gives them one.
PrinterView::PrinterView(const ViewContext& context, std::function<void()> openSettings, QString homeFolder,
                         QWidget* parent)
    : DashboardSection(QStringLiteral("Output"), QStringLiteral("Printer"),
                       QStringLiteral("Live status for Tessarine printer output."), parent),
      context_(context), host_(&context.session().observer()), session_(&context.session()),
      openSettings_(std::move(openSettings)),
      home_(homeFolder.isEmpty() ? QDir::homePath() : std::move(homeFolder)),
      pill_(new StatusPill(QStringLiteral("Idle"), idleStateColour())),
      destination_(makeTextLabel(QString(), TextRole::subheadline, TextStyle::secondary)),
      showLastJob_(plainButton(QStringLiteral("Show Last Job"), QStringLiteral("folder"))),
      error_(new ErrorBox), empty_(new TessarineEmptyState(
                                QStringLiteral("printer"), QStringLiteral("No printer output"),
                                QStringLiteral("The next job received from the CoCo will appear here."))),
      preview_(makeTextLabel(QString(), TextRole::callout, TextStyle::primary)) {
    setObjectName(panelId::printer);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    pill_->setObjectName(panelId::printerState);
    auto* clear = new TessarineButton(QStringLiteral("Clear"), QStringLiteral("trash"));
    clear->setObjectName(panelId::printerClear);
    clear->setFill(TessarinePalette::accentMuted());
    tsControlSize(clear, ControlSize::small);
    clear->setToolTip(QStringLiteral("Clear buffered printer output and reset printer counters."));
    connect(clear, &QPushButton::clicked, this, &PrinterView::clearPrinter);
    header->addWidget(pill_);
    header->addStretch(1);
    header->addSpacing(12);
    header->addWidget(clear);
    contentLayout()->addLayout(header);

    auto* grid = new TessarineMetricGrid(140);
    QList<QWidget*> items;
    // A default status supplies the titles and the number of badges. refresh() later fills them by
    // position, so metrics() has to return the same items in the same order for every status.
    for (const StatisticItem& item : printerPresenter::metrics(TessarinePrinterStatus{})) {
        auto* badge = new DashboardMetricBadge(item.title, item.value);
        badge->setObjectName(panelId::badge(panelId::printer, item.title));
        badges_.push_back(badge);
        items << badge;
    }
    grid->setItems(items);
    contentLayout()->addWidget(grid);

    auto* destinationRow = new QHBoxLayout();
    destination_->setObjectName(panelId::printerDestination);
    destination_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    destination_->setWordWrap(true);
    showLastJob_->setObjectName(panelId::printerShowLastJob);
    connect(showLastJob_, &QPushButton::clicked, this, &PrinterView::showLastJob);
    auto* settings =
        plainButton(QStringLiteral("Output Settings\u2026"), QStringLiteral("slider.horizontal.3"));
    settings->setObjectName(panelId::printerOutputSettings);
    connect(settings, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a callback the button does nothing.
        if (openSettings_) {
            openSettings_();
        }
    });
    // Stretch 100 against 1 gives the destination nearly all the spare width. While the label is
    // hidden, the remaining stretch still pushes the two buttons to the right.
    destinationRow->addWidget(destination_, 100);
    destinationRow->addStretch(1);
    destinationRow->addWidget(showLastJob_);
    destinationRow->addWidget(settings);
    contentLayout()->addLayout(destinationRow);

    error_->setObjectName(panelId::printerError);
    contentLayout()->addWidget(error_);

    // The empty state and the preview card share this place in the column: refresh() shows one and
    // hides the other.
    empty_->setObjectName(panelId::printerEmpty);
    contentLayout()->addWidget(empty_);
    auto* previewCard = new CardFrame({10, TessarinePalette::panel, {}, 0, BorderPlacement::inside});
    previewCard->setObjectName(panelId::printerPreview);
    auto* previewLayout = new QVBoxLayout(previewCard);
    previewLayout->setContentsMargins(12, 12, 12, 12);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    preview_->setWordWrap(true);
    // Replaces the proportional callout font from makeTextLabel(), so that columns in the printed
    // text line up.
    setTextRole(preview_, TextRole::callout, FontDesign::monospaced);
    previewLayout->addWidget(preview_);
    previewCard->setMinimumHeight(92);
    contentLayout()->addWidget(previewCard);
    // Space beyond what the card needs (a tall popover) stays below its content.
    contentLayout()->addStretch(1);

    // The signal reports later changes only, so the call after it shows the status the host
    // already has.
    connect(host_, &HostObserver::printerChanged, this, &PrinterView::refresh);
    refresh();
}

void PrinterView::refresh() {
    const TessarinePrinterStatus status = host_ ? host_->printerStatus() : TessarinePrinterStatus{};
    const QString state = panelText::fromEngine(status.state);
    pill_->setState(state, printerPresenter::stateColour(state));
    const std::vector<StatisticItem> metrics = printerPresenter::metrics(status);
    // Checking both sizes keeps the loop within both lists should their lengths ever differ; a
    // badge without a metric keeps its value.
    for (std::size_t i = 0; i < metrics.size() && i < badges_.size(); ++i) {
        badges_[i]->setValue(metrics[i].value);
    }
    const std::optional<QString> destination = printerPresenter::lastDestinationText(status, home_);
    // Without a destination the label is emptied as well as hidden, so no earlier path stays in
    // it.
    destination_->setText(destination.value_or(QString()));
    destination_->setVisible(destination.has_value());
    // Depends on the stored path itself and not on the destination text, because showLastJob()
    // needs that path.
    showLastJob_->setVisible(status.lastOutputPath.has_value());
    error_->setError(status.lastError ? panelText::fromEngine(*status.lastError) : QString());
    const bool hasPreview = !status.previewText.empty();
    empty_->setVisible(!hasPreview);
    // The label's parent is the preview card, through the layout set in the constructor. Hiding
    // the card instead of the label also takes away its background and its minimum height of 92.
    preview_->parentWidget()->setVisible(hasPreview);
    preview_->setText(panelText::fromEngine(status.previewText));
}

void PrinterView::clearPrinter() {
    // No widget is changed here; the card follows when the host announces its new status through
    // printerChanged.
    if (session_) {
        session_->resetPrinter();
    }
}

void PrinterView::showLastJob() {
    // The status is read again at the click instead of being kept from refresh(), so a path that
    // has gone since then ends in a quiet return.
    const TessarinePrinterStatus status = host_ ? host_->printerStatus() : TessarinePrinterStatus{};
    if (!status.lastOutputPath) {
        return;
    }
    // File managers cannot be asked portably to select one file: the folder holding it is opened.
    const QString folder = QFileInfo(panelText::fromEngine(*status.lastOutputPath)).absolutePath();
    // For a job at "/home/ann/out/job 1.txt" the folder is "/home/ann/out". fromLocalFile() makes
    // a file URL of it, so characters such as "#" in a folder name are not taken as URL syntax.
    platform::openOrExplain(context_.prompts(), window(), QUrl::fromLocalFile(folder));
}
