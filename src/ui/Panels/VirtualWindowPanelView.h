#pragma once

#include <QPointer>
#include <optional>
#include <vector>

#include "Model/VirtualSerial/TessarineVirtualWindow.h"
#include "ui/Kit/DashboardSection.h"
#include "ui/Kit/ScaledType.h"

class CardFrame;
class HostObserver;
class TessarineSession;
class ViewContext;
class QHBoxLayout;
class QLabel;
class QWidget;
class FramePacer;
class TessarineButton;
class TessarineEmptyState;
class VirtualWindowTextView;

// The "Virtual Windows" card: a button per /Z window the host knows (its lamp lit while open), Clear,
// and the terminal of the selected window, or an empty state. Keys typed in the terminal go to the
// guest as input of the window's channel.
class VirtualWindowPanelView final : public DashboardSection, public TextScaleAware {
    Q_OBJECT
  public:
    // The terminal's least height; it grows with the page.
    static constexpr int terminalHeight = 150;

    explicit VirtualWindowPanelView(const ViewContext& context, QWidget* parent = nullptr);

    // The window shown: the chosen one while the host lists it, else the first.
    std::optional<TessarineVirtualWindow> selectedWindow() const;
    void selectChannel(std::uint8_t channel);
    VirtualWindowTextView* terminal() const { return terminal_; }
    FramePacer& repaints() const { return *repaints_; }
    void textScaleChanged(double scale) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    // Whether a text signal is about the window the terminal shows.
    bool showsChannel(quint8 channel) const { return shownChannel_ == channel; }
    void textUpdated();
    void takeKeyboard(bool anotherWindow);
    void rebuildPicker(const std::vector<TessarineVirtualWindow>& windows);
    void fitPicker();

    QPointer<HostObserver> host_;
    QPointer<TessarineSession> session_;
    std::optional<std::uint8_t> selectedChannel_;
    // The window whose text the terminal holds, kept up to date by the text signals.
    std::optional<std::uint8_t> shownChannel_;
    std::vector<TessarineVirtualWindow> windows_;
    QWidget* pickerScroller_ = nullptr;
    QWidget* pickerHolder_;
    QHBoxLayout* picker_;
    QWidget* noWindows_;
    TessarineButton* clear_;
    CardFrame* terminalCard_;
    VirtualWindowTextView* terminal_;
    QLabel* keysHint_ = nullptr;
    TessarineEmptyState* empty_;
    // A busy window is drawn at a steady rate, not once per loop turn.
    FramePacer* repaints_;
    std::vector<std::pair<std::uint8_t, bool>> pickerShown_;
};
