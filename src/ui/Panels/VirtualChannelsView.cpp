/*
 * Shows the guest's channels as a grid of tiles with lamps, all built once and then reused. The
 * host's channelsChanged signal leads to refresh(), which pairs statuses with tiles by position;
 * each tile then hands the lamp states to its TrafficLEDs. Wording, symbols and lamp colours come
 * from channelPresenter. Tiles and lamps both remember what they last showed: the tile to repaint
 * itself after an appearance change, the lamp to skip an update that changes nothing.
 */
#include "ui/Panels/VirtualChannelsView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Panels/DevicePresenters.h"
#include "ui/Panels/PanelIdentifiers.h"

namespace {
constexpr int channelCount = 8;
}

TrafficLED::TrafficLED(const QString& label, const QString& symbol, QWidget* parent)
    : CardFrame({6, {}, {}, 0, BorderPlacement::inside}, parent),
      label_(new SymbolLabel(label, symbol, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(label_);
    setAccessibleName(label);
    // The lamp is already marked as off, but its description is still empty, so this first call
    // passes the early return and applies the unlit style.
    setState(false, TessarinePalette::secondary());
}

void TrafficLED::setState(bool isOn, const QColor& colour) {
    // The description is set at the end of a full pass, so a non-empty one means that the lamp has
    // been styled at least once.
    if (isOn == isOn_ && colour == colour_ && !accessibleDescription().isEmpty()) {
        return;
    }
    isOn_ = isOn;
    colour_ = colour;
    setTextRole(label_, TextRole::subheadline, FontDesign::standard, isOn ? QFont::DemiBold : QFont::Normal);
    if (isOn) {
        label_->setColour(colour);
        label_->setSecondaryStyle(false);
        setCardStyle({6,
                      [colour] { return TessarinePalette::withOpacity(colour, 0.12); },
                      {},
                      0,
                      BorderPlacement::inside});
    } else {
        label_->setColour(std::nullopt);
        label_->setSecondaryStyle(true);
        // The grey is passed as a function that reads the palette when called, whereas the lit
        // tint above holds the colour it was given.
        setCardStyle({6,
                      [] { return TessarinePalette::withOpacity(TessarinePalette::primary(), 0.035); },
                      {},
                      0,
                      BorderPlacement::inside});
    }
    setAccessibleDescription(channelPresenter::lampValue(isOn));
}

VirtualChannelView::VirtualChannelView(int number, QWidget* parent)
    : CardFrame({10, TessarinePalette::panel, TessarinePalette::border, 1, BorderPlacement::inside}, parent),
      symbol_(new SymbolImage(QStringLiteral("point.3.connected.trianglepath.dotted"))),
      title_(makeTextLabel(QStringLiteral("Channel ") + QString::number(number), TextRole::headline,
                           TextStyle::primary)),
      status_(makeTextLabel(QStringLiteral("Idle"), TextRole::subheadline, TextStyle::secondary)) {
    setObjectName(panelId::channel(number));
    symbol_->setObjectName(panelId::channel(number, QStringLiteral("symbol")));
    status_->setObjectName(panelId::channel(number, QStringLiteral("status")));
    setTextRole(symbol_, TextRole::body);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(symbol_);
    header->addWidget(title_);
    header->addStretch(1);
    header->addSpacing(4);
    header->addWidget(status_);
    stack->addLayout(header);
    auto* lampRow = new QHBoxLayout();
    lampRow->setSpacing(16);
    TessarineVirtualChannelStatus initial;
    initial.number = number;
    // Only the labels and symbols are taken here; setStatus() applies state and colour. It matches
    // lamps by position, so lamps() must keep their order for every status.
    for (const TrafficLamp& lamp : channelPresenter::lamps(initial)) {
        auto* led = new TrafficLED(lamp.label, lamp.symbol);
        led->setObjectName(panelId::channel(number, lamp.label.toLower()));
        lamps_.push_back(led);
        lampRow->addWidget(led);
    }
    lampRow->addStretch(1);
    stack->addLayout(lampRow);
    // Stored before the callback below is registered, because that callback repaints from shown_.
    shown_ = initial;
    // The symbol's and the lamps' colours are the palette's of the moment they were set.
    followAppearance(this, [this] { setStatus(shown_); });
}

void VirtualChannelView::setStatus(const TessarineVirtualChannelStatus& status) {
    // On an appearance change the argument is shown_ itself, and this assignment then leaves it as
    // it was.
    shown_ = status;
    symbol_->setSymbol(channelPresenter::symbol(status));
    symbol_->setColour(status.isOpen ? TessarinePalette::blue() : TessarinePalette::secondary());
    title_->setText(channelPresenter::title(status));
    status_->setText(channelPresenter::statusText(status));
    const std::vector<TrafficLamp> lamps = channelPresenter::lamps(status);
    for (std::size_t i = 0; i < lamps.size() && i < lamps_.size(); ++i) {
        lamps_[i]->setState(lamps[i].isOn, lamps[i].colour);
    }
}

VirtualChannelsView::VirtualChannelsView(HostObserver& host, int columns, QWidget* parent)
    : DashboardSection(QStringLiteral("Monitoring"), QStringLiteral("Virtual Channels"),
                       QStringLiteral("Compact status for the eight guest channels."), parent),
      host_(&host) {
    setObjectName(panelId::virtualChannels);
    auto* gridHolder = new QWidget;
    auto* grid = new QGridLayout(gridHolder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // At least one column, since the count is used as a divisor below.
    const int columnCount = std::max(1, columns);
    for (int i = 0; i < channelCount; ++i) {
        auto* tile = new VirtualChannelView(i + 1);
        tiles_.push_back(tile);
        // Fills row by row: with two columns, i = 5 (channel 6) lands in row 2, column 1, both
        // counted from 0.
        grid->addWidget(tile, i / columnCount, i % columnCount);
    }
    for (int c = 0; c < columnCount; ++c) {
        // Equal stretch shares the spare width evenly among the columns.
        grid->setColumnStretch(c, 1);
        grid->setColumnMinimumWidth(c, 10);
    }
    addContent(gridHolder);
    connect(&host, &HostObserver::channelsChanged, this, &VirtualChannelsView::refresh);
    // Shows the channels the host already has, since the signal reports later changes only.
    refresh();
}

void VirtualChannelsView::refresh() {
    const std::vector<TessarineVirtualChannelStatus> statuses =
        host_ ? host_->channels() : std::vector<TessarineVirtualChannelStatus>{};
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        // Tile i takes statuses[i], whatever number that status carries. With three statuses the
        // first three tiles show and the other five are hidden; with the host gone the list is
        // empty and all of them are hidden. Statuses beyond the last tile are not shown.
        tiles_[i]->setVisible(i < statuses.size());
        if (i < statuses.size()) {
            tiles_[i]->setStatus(statuses[i]);
        }
    }
}
