#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>

class ViewContext;

// Helpers of view tests: finding widgets by object name, pictures of widgets, screenshots.
namespace viewTest {

// The descendant of root named `name` of type T; fails the test (and returns null) when there is none.
template <typename T = QWidget> T* find(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// Shows widget at size (or its size hint), lays it out and processes pending events.
void present(QWidget* widget, QSize size = {});
// The widget as drawn now, at device pixel ratio 1.
QImage picture(QWidget* widget);
// The colour of one pixel of the widget's picture.
QColor pixel(QWidget* widget, QPoint point);
// True when two colours differ by at most tolerance in each channel.
bool near(const QColor& a, const QColor& b, int tolerance = 6);
// Writes the widget's picture to $TESSARINE_SCREENSHOT_DIR/<name>.png when that variable is set.
void screenshot(QWidget* widget, const QString& name);
// Fails the test unless the widget's picture shows something (not one flat fill: more than a handful
// of colours) and every named descendant is there and shown. What a screenshot test asserts.
void expectDrawn(QWidget* widget, const QStringList& shownNames = {});
// The view context of the test program (set by its main): prompts that fail the test on any question,
// defaults in memory, a registry of its own. Tests that answer questions make a FakeViewContext.
const ViewContext& context();
void useContext(const ViewContext& context);
// Every shown text of the window, as drawn now, reaches 4.5:1 against what it stands on, and every
// shown icon of an enabled button, every symbol and every placeholder stands out from what it stands
// on (3:1 for pictures, 4.5:1 for texts); `when` names the moment.
void expectReadable(QWidget* window, const std::string& when);
// At a text scale: every text of the window that follows the scale is its base size times the scale,
// every shown label's text follows it (its own font or one it takes from an ancestor that follows)
// unless its size is fixed, every symbol beside a text (a button's or tab's icon) is about as large as
// that text, every one-line label shows its whole text with nothing over it, and every shown field and
// picker shows its whole text on a whole line. Returns how many widgets follow the scale with a font
// of their own. `everyLabel` false leaves out the check that each label, flat button and symbol
// follows.
int expectTextsAtScale(QWidget* window, double scale, const std::string& when, bool everyLabel = true);
// Runs the event loop until no posted event is left (queued calls, deferred deletes).
void settle();

} // namespace viewTest
