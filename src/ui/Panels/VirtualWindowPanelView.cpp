#include "ui/Panels/VirtualWindowPanelView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Drivers/HostObserver.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/CardFrame.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/LEDView.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarineEmptyState.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Panels/PanelStrings.h"
#include "ui/Panels/VirtualWindowTextView.h"

namespace {

QString windowButtonName(std::uint8_t channel) {
    return QStringLiteral("tessarine-window-") + QString::number(channel & 0x0F);
}

} // namespace

VirtualWindowPanelView::VirtualWindowPanelView(const ViewContext& context, QWidget* parent)
    : DashboardSection(QStringLiteral("Display"), QStringLiteral("Virtual Windows"),
                       QStringLiteral("Guest /Z window output from active virtual screen channels."), parent),
      host_(&context.session().observer()), session_(&context.session()), pickerHolder_(new QWidget),
      picker_(new QHBoxLayout(pickerHolder_)), noWindows_(new QWidget),
      clear_(new TessarineButton(QStringLiteral("Clear"), QStringLiteral("trash"))),
      terminalCard_(new CardFrame(
          {10, TessarinePalette::terminalBackground, TessarinePalette::border, 1, BorderPlacement::inside})),
      terminal_(new VirtualWindowTextView),
      empty_(new TessarineEmptyState(QStringLiteral("terminal"), QStringLiteral("No active /Z windows"),
                                     QStringLiteral("Windows appear when the CoCo opens a /Z channel."))),
      repaints_(new FramePacer(this)) {
    setObjectName(QStringLiteral("tessarine-virtual-windows"));
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    picker_->setContentsMargins(0, 0, 0, 0);
    picker_->setSpacing(8);
    picker_->addStretch(1);
    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("tessarine-window-picker"));
    scroller->setWidget(pickerHolder_);
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scroller->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    pickerScroller_ = scroller;
    row->addWidget(scroller, 1);

    auto* noWindowsRow = new QHBoxLayout(noWindows_);
    noWindowsRow->setContentsMargins(0, 0, 0, 0);
    noWindowsRow->setSpacing(7);
    auto* unlit = new LEDView(false, TessarinePalette::accent());
    unlit->setFixedSize(8, 8);
    auto* none = makeTextLabel(QStringLiteral("No /Z windows"), TextRole::callout, TextStyle::secondary,
                               nullptr, QFont::DemiBold);
    noWindowsRow->addWidget(unlit);
    noWindowsRow->addWidget(none);
    noWindowsRow->addStretch(1);
    noWindows_->setObjectName(QStringLiteral("tessarine-no-windows"));
    row->addWidget(noWindows_, 1);

    clear_->setObjectName(QStringLiteral("tessarine-window-clear"));
    tsControlSize(clear_, ControlSize::small);
    connect(clear_, &QPushButton::clicked, this, [this] {
        const auto window = selectedWindow();
        if (window && session_) {
            session_->clearWindow(window->channel);
        }
    });
    row->addWidget(clear_);
    contentLayout()->addLayout(row);

    auto* cardLayout = new QVBoxLayout(terminalCard_);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    terminal_->setObjectName(QStringLiteral("tessarine-window-terminal"));
    terminal_->setAccessibleName(QStringLiteral("Virtual window terminal"));
    terminal_->setOnInput([this](const QString& text) {
        const auto window = selectedWindow();
        if (window && session_) {
            session_->sendWindowInput(window->channel, text);
        }
    });
    cardLayout->addWidget(terminal_);
    // The terminal takes the height the page offers, at least terminalHeight; its outline shows
    // where the keyboard is.
    terminalCard_->setMinimumHeight(terminalHeight);
    terminalCard_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    connect(terminal_, &VirtualWindowTextView::focusChanged, this, [this](bool focused) {
        terminalCard_->setCardStyle({10, TessarinePalette::terminalBackground,
                                     focused ? TessarinePalette::accent : TessarinePalette::border,
                                     focused ? 2.0 : 1.0, BorderPlacement::inside});
    });
    // Tab belongs to the guest, so the way out of the terminal is said where the keyboard is.
    keysHint_ = makeTextLabel(QStringLiteral("Keys go to the guest while the terminal has the focus. "
                                             "Ctrl+Tab moves out of the terminal."),
                              TextRole::subheadline, TextStyle::secondary);
    keysHint_->setObjectName(QStringLiteral("tessarine-window-keys-hint"));
    keysHint_->setWordWrap(true);
    contentLayout()->addWidget(keysHint_);
    contentLayout()->addWidget(terminalCard_, 1);
    empty_->setObjectName(QStringLiteral("tessarine-windows-empty"));
    contentLayout()->addWidget(empty_, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The terminal's font follows the window's text scale from the start, also when this panel is
    // built before its window has its scale.
    followTextScale(this);

    connect(host_, &HostObserver::windowsChanged, this, &VirtualWindowPanelView::refresh);
    // The terminal shows its text at most once a frame; the drawing of that is paced with the
    // panel's other changes.
    connect(terminal_, &VirtualWindowTextView::textShown, repaints_, &FramePacer::changed);
    // The terminal applies the shown window's text changes to its own copy.
    connect(host_, &HostObserver::windowTextAppended, this, [this](quint8 channel, const QString& text) {
        if (showsChannel(channel)) {
            terminal_->appendTerminalText(text);
            textUpdated();
        }
    });
    connect(host_, &HostObserver::windowTextTrimmed, this, [this](quint8 channel, qsizetype removed) {
        if (showsChannel(channel)) {
            terminal_->removeTerminalTextFront(removed);
            textUpdated();
        }
    });
    connect(host_, &HostObserver::windowTextErased, this, [this](quint8 channel, qsizetype removed) {
        if (showsChannel(channel)) {
            terminal_->removeTerminalTextBack(removed);
            textUpdated();
        }
    });
    connect(host_, &HostObserver::windowTextReset, this, [this](quint8 channel, const QString& text) {
        if (showsChannel(channel)) {
            terminal_->setTerminalText(text);
            textUpdated();
        }
    });
    refresh();
}

std::optional<TessarineVirtualWindow> VirtualWindowPanelView::selectedWindow() const {
    if (windows_.empty()) {
        return std::nullopt;
    }
    if (selectedChannel_) {
        for (const TessarineVirtualWindow& window : windows_) {
            if (window.channel == *selectedChannel_) {
                return window;
            }
        }
    }
    return windows_.front();
}

void VirtualWindowPanelView::selectChannel(std::uint8_t channel) {
    selectedChannel_ = channel;
    pickerShown_.clear();
    refresh();
}

void VirtualWindowPanelView::textScaleChanged(double scale) {
    terminal_->setTerminalFontSize(13 * scale);
    // The window buttons take their new font in the same pass: the row is fitted after it.
    QMetaObject::invokeMethod(this, &VirtualWindowPanelView::fitPicker, Qt::QueuedConnection);
}

void VirtualWindowPanelView::fitPicker() {
    pickerScroller_->setFixedHeight(std::max(24, pickerHolder_->sizeHint().height()));
}

void VirtualWindowPanelView::rebuildPicker(const std::vector<TessarineVirtualWindow>& windows) {
    const auto selected = selectedWindow();
    std::vector<std::pair<std::uint8_t, bool>> shown;
    for (const TessarineVirtualWindow& window : windows) {
        shown.emplace_back(window.channel, window.isOpen);
    }
    shown.emplace_back(selected ? selected->channel : 0, true);
    if (shown == pickerShown_) {
        return;
    }
    pickerShown_ = shown;
    while (picker_->count() > 1) {
        QLayoutItem* item = picker_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int index = 0;
    for (const TessarineVirtualWindow& window : windows) {
        // The window's lamp (lit while the guest has it open) stands before its button.
        auto* lamp = new LEDView(window.isOpen, TessarinePalette::accent());
        lamp->setFixedSize(8, 8);
        lamp->setObjectName(windowButtonName(window.channel) + QStringLiteral("-lamp"));
        picker_->insertWidget(index++, lamp);
        auto* button = new TessarineButton(panelText::fromEngine(window.title));
        button->setObjectName(windowButtonName(window.channel));
        setTextRole(button, TextRole::callout, FontDesign::standard, QFont::DemiBold);
        button->setFill(selected && selected->channel == window.channel
                            ? std::optional<QColor>(TessarinePalette::accentMuted())
                            : std::nullopt);
        const std::uint8_t channel = window.channel;
        connect(button, &QPushButton::clicked, this, [this, channel] { selectChannel(channel); });
        picker_->insertWidget(index++, button);
    }
    fitPicker();
    // The keyboard goes through the window buttons, Clear and then the terminal, as they stand.
    QWidget* previous = nullptr;
    for (int i = 0; i < picker_->count(); ++i) {
        auto* button = qobject_cast<TessarineButton*>(picker_->itemAt(i)->widget());
        if (button) {
            if (previous) {
                setTabOrder(previous, button);
            }
            previous = button;
        }
    }
    if (previous) {
        setTabOrder(previous, clear_);
    }
    setTabOrder(clear_, terminal_);
}

void VirtualWindowPanelView::refresh() {
    windows_ = host_ ? host_->windows() : std::vector<TessarineVirtualWindow>{};
    rebuildPicker(windows_);
    const auto selected = selectedWindow();
    const bool any = selected.has_value();
    pickerScroller_->setVisible(any);
    noWindows_->setVisible(!any);
    clear_->setVisible(any);
    terminalCard_->setVisible(any);
    keysHint_->setVisible(any);
    empty_->setVisible(!any);
    if (!any) {
        shownChannel_.reset();
        return;
    }
    const bool anotherWindow = shownChannel_ != selected->channel;
    if (anotherWindow) {
        // Another window: its text as announced so far; the text signals bring the rest.
        shownChannel_ = selected->channel;
        terminal_->setTerminalText(host_ ? host_->windowText(selected->channel) : QString());
    }
    repaints_->changed();
    takeKeyboard(anotherWindow);
}

void VirtualWindowPanelView::showEvent(QShowEvent* event) {
    DashboardSection::showEvent(event);
    // Shown (its page chosen), the terminal takes the keyboard, once the page is laid out.
    QMetaObject::invokeMethod(
        this, [this] { takeKeyboard(true); }, Qt::QueuedConnection);
}

void VirtualWindowPanelView::textUpdated() {
    takeKeyboard(false);
}

void VirtualWindowPanelView::takeKeyboard(bool anotherWindow) {
    // The terminal takes the keyboard while it can be seen in the active window (a hidden page never
    // takes it from the control the user works with), when another window is shown or no control
    // has the keyboard; guest output never pulls the focus back from a control the user moved to.
    if (!terminal_->isVisible() || !window()->isActiveWindow() || terminal_->hasFocus()) {
        return;
    }
    if (anotherWindow || !window()->focusWidget()) {
        terminal_->setFocus(Qt::OtherFocusReason);
    }
}
