/*
 * Drives the virtual-window panel and its terminal from both ends: guest output goes into the
 * host's channels and must appear in the terminal, and keys pressed in the terminal must appear in
 * the channel's queued input. After a host write, the fixture's turn() hands the change to the
 * views before their reaction is checked. The terminal holds its text twice, and the tests keep
 * the two apart: terminalText() is current as soon as an edit is made, while the widget's document
 * catches up when a frame is drawn. A few tests use the terminal view without a host, for its key
 * mapping, cursor and drawing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "PanelTestSupport.h"
#include "ui/Kit/FramePacer.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Panels/VirtualWindowPanelView.h"
#include "ui/Panels/VirtualWindowTextView.h"

namespace {

// Puts text into the channel as guest output. A literal passed here becomes a std::string up to
// its first zero byte, so a zero byte cannot be sent that way.
void guestWrites(TessarineHost& host, std::uint8_t channel, const std::string& text) {
    host.virtualSerial().appendVirtualWindowOutput(
        ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), channel);
}

// The terminal's document shows its copy of the text once the frame's edits are drawn.
bool documentShowsCopy(const VirtualWindowTextView& terminal) {
    // Runs the event loop while it polls, since the frame that updates the document needs it. It
    // gives up after 2 seconds and returns false, so the result must be checked.
    return QTest::qWaitFor([&] { return terminal.toPlainText() == terminal.terminalText(); }, 2000);
}

} // namespace

TEST(VirtualWindowTerminal, KeysReachTheWindowsInputAndOpenIt) {
    PanelFixture f;
    guestWrites(f.host(), 0x81, "OS9: ");
    // The window now has text but is closed, so the isOpen check after the keys passes only if
    // typing opened it.
    f.host().virtualSerial().closeVirtualWindow(0x81);
    VirtualWindowPanelView panel(f.context());
    viewTest::present(&panel, QSize(760, 420));
    f.turn();
    VirtualWindowTextView* terminal = panel.terminal();
    ASSERT_FALSE(f.host().virtualSerial().virtualWindows()[0].isOpen);

    QTest::keyClick(terminal, Qt::Key_A, Qt::NoModifier);
    QTest::keyClick(terminal, Qt::Key_Return);
    QTest::keyClick(terminal, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(terminal, Qt::Key_Tab);
    QTest::keyClick(terminal, Qt::Key_Backspace);
    QTest::keyClick(terminal, Qt::Key_Escape);
    // This key and the two Ctrl combinations after it must add nothing: the queue expected below
    // ends with the Escape before them.
    QTest::keyClick(terminal, Qt::Key_Eacute, Qt::NoModifier);
    QTest::keyClick(terminal, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(terminal, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    f.turn();
    // at() throws if the channel has no queue, so the test also fails when no key arrived.
    const Bytes queued = f.host().virtualSerial().virtualSerialInput().at(0x81);
    // Six keys, six bytes: a, carriage return for both Return and the keypad's Enter, tab,
    // backspace and escape.
    EXPECT_EQ(queued, (Bytes{0x61, 0x0D, 0x0D, 0x09, 0x08, 0x1B}));
    EXPECT_TRUE(f.host().virtualSerial().virtualWindows()[0].isOpen);
    // Typing is not echoed locally; the terminal still shows just what the guest wrote.
    EXPECT_EQ(terminal->terminalText(), "OS9: ");
}

TEST(VirtualWindowTerminal, KeyMappingTable) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString sent;
    };
    // The text column is what the key event carries. Backtab carries none and still sends a tab,
    // Ctrl+J has its line feed turned into a carriage return, and Ctrl+Shift+A has its control
    // character dropped.
    for (const Case& c :
         {Case{Qt::Key_Return, Qt::NoModifier, "\r", "\r"},
          Case{Qt::Key_Enter, Qt::KeypadModifier, "\r", "\r"}, Case{Qt::Key_Tab, Qt::NoModifier, "\t", "\t"},
          Case{Qt::Key_Backtab, Qt::ShiftModifier, "", "\t"},
          Case{Qt::Key_Backspace, Qt::NoModifier, "\b", "\b"},
          Case{Qt::Key_Escape, Qt::NoModifier, "\x1b", "\x1b"},
          Case{Qt::Key_J, Qt::ControlModifier, "\n", "\r"}, Case{Qt::Key_Left, Qt::NoModifier, "", ""},
          Case{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01", ""},
          Case{Qt::Key_B, Qt::ShiftModifier, "B", "B"}}) {
        EXPECT_EQ(VirtualWindowTextView::inputForKey(c.key, c.modifiers, c.text), c.sent) << c.key;
    }
}

TEST(VirtualWindowTerminal, CursorOriginAndBlink) {
    VirtualWindowTextView view;
    viewTest::present(&view, QSize(500, 150));
    const qreal height = view.cursorSize().height();
    // With no text the cursor sits at the inset of 12 on both axes; the x positions below are
    // measured from it.
    EXPECT_EQ(view.terminalCursorOrigin(height), QPointF(12, 12));

    view.setTerminalText("READY\n");
    const QPointF afterNewline = view.terminalCursorOrigin(height);
    EXPECT_EQ(afterNewline.x(), 12);
    // A lower bound with some slack, because a line's advance need not equal the cursor's height
    // exactly.
    EXPECT_GT(afterNewline.y(), 12 + height * 0.9);

    view.setTerminalText("READY\nOK");
    const QPointF afterText = view.terminalCursorOrigin(height);
    // Only the last line moves the cursor sideways, so READY adds nothing to x and the width of OK
    // is all that counts.
    const qreal twoCharacters = QFontMetricsF(view.font()).horizontalAdvance("OK");
    EXPECT_NEAR(afterText.x(), 12 + twoCharacters, 0.5);
    EXPECT_NEAR(afterText.y(), afterNewline.y(), 2.0);

    // Blink: on at 0 s, off at 0.5 s, on at 1.0 s (each tick of the 0.5 s timer is one blink).
    EXPECT_TRUE(view.isBlinking());
    EXPECT_TRUE(view.isCursorVisible());
    // Called by hand in place of the timer's tick, so the test does not have to wait for it.
    view.blink();
    EXPECT_FALSE(view.isCursorVisible());
    view.blink();
    EXPECT_TRUE(view.isCursorVisible());
    view.hide();
    // A hidden terminal must not keep its blink going.
    EXPECT_FALSE(view.isBlinking());
}

// Edits of one turn reach the document together, in one change of it, whatever their order; a
// hidden terminal leaves its document alone until it is shown.
TEST(VirtualWindowTerminal, EditsOfATurnReachTheDocumentInOneChange) {
    VirtualWindowTextView view;
    view.setTerminalText("READY\nOK ");
    viewTest::present(&view, QSize(500, 150));
    int shown = 0;
    // Connected after the view is presented, so the initial text is not counted and shown counts
    // the later changes only.
    QObject::connect(&view, &VirtualWindowTextView::textShown, [&] { ++shown; });
    QString expected = "READY\nOK ";
    for (int i = 0; i < 200; ++i) {
        view.appendTerminalText(QStringLiteral("line %1 typo").arg(i));
        view.removeTerminalTextBack(4);
        view.appendTerminalText("\n");
        view.removeTerminalTextFront(3);
        expected += QStringLiteral("line %1 \n").arg(i);
        expected.remove(0, 3);
    }
    EXPECT_EQ(view.terminalText(), expected);
    EXPECT_TRUE(documentShowsCopy(view));
    EXPECT_EQ(shown, 1);

    view.hide();
    // Leaves the last two characters, a space and a newline, so the text becomes " \nOS9: " once
    // it is shown.
    view.removeTerminalTextFront(expected.size() - 2);
    view.appendTerminalText("OS9: ");
    // Proving that nothing is drawn needs time in which it could have been: an update wrongly
    // scheduled for the hidden view would land within these frames.
    QTest::qWait(3 * 1000 / FramePacer::defaultRate); // three frames
    EXPECT_EQ(view.toPlainText(), expected);
    EXPECT_EQ(shown, 1);
    view.show();
    // There is no wait after show(), so the held edits must be in the document by the time it
    // returns, again as one change.
    EXPECT_EQ(view.toPlainText(), expected.right(2) + "OS9: ");
    EXPECT_EQ(shown, 2);
}

TEST(VirtualWindowTerminal, TextFollowsTheWindowAcrossTheCap) {
    PanelFixture f;
    VirtualWindowPanelView panel(f.context());
    viewTest::present(&panel, QSize(760, 420));
    // The turns mix small and large batches: the first carries one line, the next thirteen carry
    // 50 each, and the one after the loop carries the remaining 49.
    for (int i = 0; i < 700; ++i) {
        guestWrites(f.host(), 0x83, "line " + std::to_string(i) + " of output\r");
        if (i % 50 == 0) {
            f.turn();
        }
    }
    f.turn();
    // Compared with the host's own text, so the test needs no figure for how much the host keeps.
    EXPECT_EQ(panel.terminal()->terminalText(),
              QString::fromStdString(f.host().virtualSerial().virtualWindowText(0x83)));
    EXPECT_TRUE(documentShowsCopy(*panel.terminal()));
    // The burst may have held the drawing: when its frame ends, everything shows.
    panel.repaints().flush();
    EXPECT_FALSE(panel.repaints().isHoldingDrawing());
    EXPECT_TRUE(panel.updatesEnabled());
    viewTest::screenshot(&panel, "virtual-window-full");
}

// The terminal follows backspaces, a clear screen and the Clear button on its own copy of the
// text, ignores the other windows' text, and shows a window's whole text when it is picked.
TEST(VirtualWindowTerminal, FollowsEditsOfTheShownWindowOnly) {
    PanelFixture f;
    VirtualWindowPanelView panel(f.context());
    viewTest::present(&panel, QSize(760, 420));
    VirtualWindowTextView* terminal = panel.terminal();
    const auto hostText = [&](std::uint8_t channel) {
        return QString::fromStdString(f.host().virtualSerial().virtualWindowText(channel));
    };
    guestWrites(f.host(), 0x81, "OS9: dirr");
    f.turn();
    struct Step {
        std::uint8_t channel;
        const char* output;
        const char* shown;
    };
    // Steps build on each other's text. In the third, the carriage return adds a newline to "OS9:
    // dir", the four deletes take that newline and "dir", and "mdir" with its return is typed in
    // their place. In the fourth, the form feed clears everything before it, and the prompt after
    // it stays.
    const Step steps[] = {
        {0x81, "\b", "OS9: dir"},
        {0x82, "other window", "OS9: dir"},
        {0x81, "\r\x7F\x7F\x7F\x7Fmdir\r", "OS9: mdir\n"},
        {0x81, "\x0COS9: ", "OS9: "},
    };
    for (const Step& step : steps) {
        guestWrites(f.host(), step.channel, step.output);
        f.turn();
        EXPECT_EQ(terminal->terminalText(), QString::fromUtf8(step.shown)) << step.output;
        EXPECT_TRUE(documentShowsCopy(*terminal)) << step.output;
    }
    // Channel 0x82 belongs to the button ending in 2. Picking it must load the window's text at
    // once, as no turn comes before the check.
    QTest::mouseClick(viewTest::find<TessarineButton>(&panel, "tessarine-window-2"), Qt::LeftButton);
    EXPECT_EQ(terminal->terminalText(), hostText(0x82));
    // Written but not yet handed to the views when Clear is clicked, so neither this character nor
    // the older text may come back at the turn.
    guestWrites(f.host(), 0x82, "!");
    QTest::mouseClick(viewTest::find<QPushButton>(&panel, "tessarine-window-clear"), Qt::LeftButton);
    f.turn();
    EXPECT_EQ(terminal->terminalText(), "");
    QTest::mouseClick(viewTest::find<TessarineButton>(&panel, "tessarine-window-1"), Qt::LeftButton);
    // Window 1 kept its text while window 2 was cleared.
    EXPECT_EQ(terminal->terminalText(), "OS9: ");
}

TEST(VirtualWindowPanel, PickerSelectionClearAndEmptyState) {
    PanelFixture f;
    VirtualWindowPanelView panel(f.context());
    viewTest::present(&panel, QSize(760, 420));
    // isHidden() reads the widget's own hidden state, whereas isVisible() would also depend on its
    // parents.
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-no-windows")->isHidden());
    EXPECT_FALSE(viewTest::find<QWidget>(&panel, "tessarine-windows-empty")->isHidden());
    EXPECT_TRUE(viewTest::find<QWidget>(&panel, "tessarine-window-clear")->isHidden());

    guestWrites(f.host(), 0x81, "first");
    // The first window is closed and the next one opened, so the selection check below shows that
    // being open does not decide which window is picked first.
    f.host().virtualSerial().closeVirtualWindow(0x81);
    f.host().virtualSerial().openVirtualWindow(0x83);
    guestWrites(f.host(), 0x83, "OS9:dir\r\nDirectory of .\r\nCMDS  DEFS  SYS\r\nOS9:");
    f.turn();
    EXPECT_EQ(panel.selectedWindow()->channel, 0x81);
    auto* z1 = viewTest::find<TessarineButton>(&panel, "tessarine-window-1");
    auto* z3 = viewTest::find<TessarineButton>(&panel, "tessarine-window-3");
    // A fill marks the button of the selected window; the other has none.
    EXPECT_TRUE(z1->fill().has_value());
    EXPECT_FALSE(z3->fill().has_value());
    QTest::mouseClick(z3, Qt::LeftButton);
    EXPECT_EQ(panel.selectedWindow()->channel, 0x83);
    // Each carriage return and line feed pair ends up as a single newline in the terminal.
    EXPECT_EQ(panel.terminal()->terminalText(), "OS9:dir\nDirectory of .\nCMDS  DEFS  SYS\nOS9:");
    viewTest::screenshot(&panel, "virtual-window");

    QTest::mouseClick(viewTest::find<QPushButton>(&panel, "tessarine-window-clear"), Qt::LeftButton);
    f.turn();
    // Clear empties the text in the host, not just the view, and only for the selected window.
    EXPECT_EQ(f.host().virtualSerial().virtualWindowText(0x83), "");
    EXPECT_EQ(f.host().virtualSerial().virtualWindowText(0x81), "first");

    setTextScale(&panel, 1.3);
    // The unscaled size is 13, and 13 * 1.3 is 16.9.
    EXPECT_NEAR(panel.terminal()->terminalFontSize(), 16.9, 1e-9);
    // The way out of the terminal is on screen while a window is shown.
    auto* hint = viewTest::find<QLabel>(&panel, "tessarine-window-keys-hint");
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains("Ctrl+Tab moves out of the terminal"));
}

// A panel built for a window whose scale was set before (the stored size at launch, or a profile
// switch that builds the session's views again) starts at that scale, not at 1.0.
TEST(VirtualWindowPanel, TerminalTakesTheScaleOfTheWindowItJoins) {
    PanelFixture f;
    QWidget window;
    setTextScale(&window, 1.8);
    auto* layout = new QVBoxLayout(&window);
    // Built without a parent, so it cannot see the window's scale until the layout adds it. From
    // then on the window owns it, and the fixture, declared first, outlives both.
    auto* panel = new VirtualWindowPanelView(f.context());
    layout->addWidget(panel);
    viewTest::present(&window, QSize(760, 420));
    EXPECT_NEAR(panel->terminal()->terminalFontSize(), 13 * 1.8, 1e-9);
}

// By keyboard alone: Tab from the control before the terminal moves in, typing reaches the guest,
// Tab and Escape go to the guest too, and Ctrl+Tab or Ctrl+Shift+Tab move out again. Guest output
// does not pull the keyboard back while another control has it.
TEST(VirtualWindowTerminal, KeyboardMovesInTypesAndLeavesWithCtrlTab) {
    PanelFixture f;
    guestWrites(f.host(), 0x81, "OS9: ");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("Before"));
    auto* panel = new VirtualWindowPanelView(f.context());
    auto* after = new QPushButton(QStringLiteral("After"));
    // The casts give the list one element type, which the loop needs. The panel itself takes no
    // focus, so that Tab lands on the controls inside it instead of on the panel.
    for (QWidget* widget :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(panel), static_cast<QWidget*>(after)}) {
        widget->setFocusPolicy(widget == panel ? Qt::NoFocus : Qt::StrongFocus);
        layout->addWidget(widget);
    }
    viewTest::present(&window, QSize(760, 480));
    window.activateWindow();
    // Without an active window focusWidget() is null, and the key clicks below would have no
    // target, so the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    f.turn();
    VirtualWindowTextView* terminal = panel->terminal();
    // Takes a turn, then returns everything queued for the channel so far. Nothing empties the
    // queue, so expected strings are cumulative, and an unchanged result proves that the keys in
    // between sent nothing. A channel without a queue gives an empty string.
    const auto sent = [&] {
        f.turn();
        const auto& input = f.host().virtualSerial().virtualSerialInput();
        const auto queued = input.find(0x81);
        return queued == input.end() ? std::string()
                                     : std::string(queued->second.begin(), queued->second.end());
    };

    // The Clear button is the one control of the panel before the terminal.
    before->setFocus();
    // Bounded, so a Tab that never reaches the terminal fails the assertion below instead of
    // looping forever.
    for (int presses = 0; presses < 4 && !terminal->hasFocus(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    ASSERT_TRUE(terminal->hasFocus());
    // Keys go to whichever widget has the focus, not to the terminal directly, so a lost focus
    // shows up as missing input.
    QTest::keyClicks(QApplication::focusWidget(), "dir");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(terminal->hasFocus());
    // Return is sent as \r, Tab and Shift+Tab each as \t, and Escape as \x1b, with the focus still
    // in the terminal.
    EXPECT_EQ(sent(), "dir\r\t\t\x1b");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(terminal->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), after);
    guestWrites(f.host(), 0x81, "more output");
    f.turn();
    EXPECT_EQ(QApplication::focusWidget(), after);
    // Ctrl+Tab moved the focus without queuing a tab for the guest.
    EXPECT_EQ(sent(), "dir\r\t\t\x1b");

    terminal->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(terminal->hasFocus());
    EXPECT_EQ(sent(), "dir\r\t\t\x1b");
}

// The terminal is light ink on its own dark card in both appearances, outlined in the accent colour
// while it has the keyboard.
TEST(VirtualWindowTerminal, DarkCardReadableInkAndFocusOutline) {
    PanelFixture f;
    guestWrites(f.host(), 0x81, "OS9: ");
    VirtualWindowPanelView panel(f.context());
    viewTest::present(&panel, QSize(760, 480));
    panel.activateWindow();
    // The outline depends on the keyboard focus, which a widget really has only in an active
    // window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    f.turn();
    auto* card = panel.terminal()->parentWidget();
    EXPECT_GE(TessarinePalette::contrastRatio(TessarinePalette::terminalInk(),
                                              TessarinePalette::terminalBackground()),
              TessarinePalette::textContrast);
    // A point near the right edge, clear of the short prompt at the left, so the sample is card
    // and not ink. It is mapped to the panel because the pixel is read from there.
    const QPoint inside = panel.terminal()->mapTo(&panel, QPoint(panel.terminal()->width() - 30, 40));
    EXPECT_TRUE(viewTest::near(viewTest::pixel(&panel, inside), TessarinePalette::terminalBackground()));
    panel.terminal()->setFocus();
    // Lets the repaint caused by the focus change happen before the edge is sampled.
    viewTest::settle();
    // The middle of the card's lowest pixel row, where the outline runs; the match allows a
    // tolerance of 40.
    const QPoint edge = card->mapTo(&panel, QPoint(card->width() / 2, card->height() - 1));
    EXPECT_TRUE(viewTest::near(viewTest::pixel(&panel, edge), TessarinePalette::accent(), 40));
    viewTest::screenshot(&panel, "virtual-window-focused");
}
