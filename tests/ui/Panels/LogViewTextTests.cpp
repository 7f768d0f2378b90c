// The log view's text follows the log's stream and hands the widget one edit at a time: a copy
// that takes the edits at any points shows exactly the text, and the running line count is the
// count of the text.
#include <gtest/gtest.h>

#include <QStringList>

#include "ui/Panels/LogViewText.h"
#include "ui/Panels/StatisticsPresenter.h"

namespace {

const QString marker = QStringLiteral("~~\n");

// What a widget's copy does with an edit.
void applyEdit(QString& copy, const LogViewText::Edit& edit) {
    if (edit.reset) {
        copy = *edit.reset;
        return;
    }
    copy.remove(0, edit.removed);
    if (edit.marker) {
        copy.prepend(marker);
    }
    copy += edit.appended;
}

// Steps: "+text" appends, "-n" replaces the first n units by the marker, "=text" resets, "|" lets
// the copy take the edit.
struct Case {
    const char* name;
    QStringList steps;
    QString shown;
    int lines;
};

} // namespace

TEST(LogViewText, ACopyTakingEditsAtAnyPointShowsTheTextAndItsLineCount) {
    const Case cases[] = {
        {"appends only", {"+a\n", "+b", "|", "+c\nd\n"}, "a\nbc\nd\n", 3},
        {"a trim within the copy", {"+one\ntwo\n", "|", "-4", "+three\n"}, "~~\ntwo\nthree\n", 3},
        {"a trim that cuts a line in two", {"+one\ntwo\n", "|", "-2", "|"}, "~~\ne\ntwo\n", 3},
        {"a trim into text the copy has not taken", {"+ab\n", "|", "+cd\nef\n", "-4", "|"}, "~~\nd\nef\n", 3},
        {"trims after the marker", {"+0123456789\n", "|", "-3", "+x\n", "-5", "-4", "|"}, "~~\n6789\nx\n", 3},
        {"trims with edits between them",
         {"+0123456789\n", "-3", "|", "-5", "|", "-4", "+y", "|"},
         "~~\n6789\ny",
         3},
        {"everything shown cut away", {"+abc\n", "|", "+defgh\n", "-8"}, "~~\nh\n", 2},
        {"a reset among appends", {"+abc\n", "|", "+d", "=x\n\ny", "+z\n", "|"}, "x\n\nyz\n", 2},
        {"empty lines are not counted", {"+\n\n", "+\na", "|", "+\n\nb"}, "\n\n\na\n\nb", 2},
        {"a line joined across appends", {"+ab", "|", "+cd", "+ef\n"}, "abcdef\n", 1},
    };
    for (const Case& c : cases) {
        LogViewText text(marker);
        QString copy;
        for (const QString& step : c.steps) {
            const QString argument = step.mid(1);
            switch (step.front().toLatin1()) {
            case '+':
                text.append(argument);
                break;
            case '-':
                text.replaceFront(argument.toLongLong());
                break;
            case '=':
                text.reset(argument);
                break;
            default:
                applyEdit(copy, text.takeEdit());
            }
            EXPECT_EQ(text.lineCount(), statisticsPresenter::logLineCount(text.text())) << c.name;
        }
        applyEdit(copy, text.takeEdit());
        EXPECT_EQ(text.text(), c.shown) << c.name;
        EXPECT_EQ(copy, c.shown) << c.name;
        EXPECT_EQ(text.lineCount(), c.lines) << c.name;
        EXPECT_FALSE(text.hasEdit()) << c.name;
        EXPECT_TRUE(text.takeEdit().isEmpty()) << c.name;
    }
}

TEST(LogViewText, AnEditKeepsTheCopyWhereItCan) {
    LogViewText text(marker);
    text.append(QStringLiteral("0123456789\n"));
    text.takeEdit();
    text.append(QStringLiteral("ab\n"));
    text.replaceFront(4);
    const LogViewText::Edit edit = text.takeEdit();
    EXPECT_FALSE(edit.reset);
    EXPECT_EQ(edit.removed, 4);
    EXPECT_TRUE(edit.marker);
    EXPECT_EQ(edit.appended, QStringLiteral("ab\n"));
}
