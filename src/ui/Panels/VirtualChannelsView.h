#pragma once

#include <QPointer>
#include <vector>

#include "Model/VirtualSerial/TessarineVirtualChannelStatus.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/DashboardSection.h"

class HostObserver;
class QLabel;
class SymbolImage;
class SymbolLabel;

// One labelled lamp of a channel tile: symbol and label, tinted and on a faint tint while lit,
// secondary on a faint grey while not. Assistive technologies read it as one element with the
// label as its name and "Active" or "Idle" as its description.
class TrafficLED final : public CardFrame {
    Q_OBJECT
  public:
    TrafficLED(const QString& label, const QString& symbol, QWidget* parent = nullptr);
    void setState(bool isOn, const QColor& colour);
    bool isOn() const { return isOn_; }
    SymbolLabel* label() const { return label_; }

  private:
    SymbolLabel* label_;
    bool isOn_ = false;
    QColor colour_;
};

// The tile of one virtual serial channel: symbol, "Channel <n>", its status text and three lamps.
class VirtualChannelView final : public CardFrame {
    Q_OBJECT
  public:
    explicit VirtualChannelView(int number, QWidget* parent = nullptr);
    void setStatus(const TessarineVirtualChannelStatus& status);

  private:
    SymbolImage* symbol_;
    QLabel* title_;
    QLabel* status_;
    std::vector<TrafficLED*> lamps_;
    // Shown again in the colours of a new appearance.
    TessarineVirtualChannelStatus shown_;
};

// The "Virtual Channels" card: a tile per channel of the active host, in two columns.
class VirtualChannelsView final : public DashboardSection {
    Q_OBJECT
  public:
    explicit VirtualChannelsView(HostObserver& host, int columns = 2, QWidget* parent = nullptr);

  private:
    void refresh();

    QPointer<HostObserver> host_;
    std::vector<VirtualChannelView*> tiles_;
};
