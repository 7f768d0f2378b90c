/*
 * Tests the prompts without any window: a scripted implementation answers through the callbacks,
 * and the tests look at what the code built on top makes of it. The awaited forms, ask and
 * choosePaths, must turn each callback into a result, even one that is dropped. The rest checks
 * which button an alert's escape falls on and which links are passed on to be opened. Answers
 * given later come from a timer, so an application object must exist before they are awaited.
 */
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "TestApplication.h"
#include <utility>
#include <vector>

namespace {

// The program's one application object: the one another test of this program made, or one made here.
QCoreApplication& application() {
    return testApplication();
}

// Answers every alert with `button`: at once, later from the event loop, or never (the callback is
// dropped, as when a dialog's window goes away).
class ScriptedPrompts : public platform::Prompts {
  public:
    enum class When { atOnce, later, never };
    When when = When::atOnce;
    int button = 0;
    QStringList paths;

    QPointer<QObject> alert(QObject*, const platform::Alert&, Answered answered) override {
        switch (when) {
        case When::atOnce:
            answered(button);
            break;
        case When::later:
            // The timer fires after this call has returned, so the callback and the button are
            // captured by value.
            QTimer::singleShot(0, [answered, button = button] { answered(button); });
            break;
        case When::never:
            break;
        }
        return nullptr;
    }
    void choose(QObject*, const platform::ChooserRequest&, Chosen chosen) override {
        // There is no branch for never: the callback is simply dropped on return, as in alert.
        if (when == When::atOnce) {
            chosen(paths);
        } else if (when == When::later) {
            QTimer::singleShot(0, [chosen, paths = paths] { chosen(paths); });
        }
    }
    void openExternally(const QUrl& url, Opened done) override {
        opened.push_back(url);
        // Reports success each time, so a false from openWebLink comes from its own check of the
        // link.
        done(true);
    }
    void copyToClipboard(const QString&) override {}
    std::vector<QUrl> opened;
};

TEST(Prompts, AwaitedAnswersComeThroughWhetherGivenAtOnceLaterOrNever) {
    application();
    const struct {
        ScriptedPrompts::When when;
        int expected;
        QStringList expectedPaths;
    } cases[] = {
        {ScriptedPrompts::When::atOnce, 2, {QStringLiteral("/tmp/a")}},
        {ScriptedPrompts::When::later, 2, {QStringLiteral("/tmp/a")}},
        {ScriptedPrompts::When::never, platform::Alert::dismissed, {}},
    };
    for (const auto& test : cases) {
        ScriptedPrompts prompts;
        prompts.when = test.when;
        prompts.button = 2;
        // Set for the never case too, so its empty list shows that the answer was dropped, not
        // that none was scripted.
        prompts.paths = {QStringLiteral("/tmp/a")};
        // waitFor runs an event loop until the task ends, which lets the later timer fire. A
        // dropped callback must end the task as well, or this line would not return.
        EXPECT_EQ(QCoro::waitFor(prompts.ask(nullptr, platform::Alert{})), test.expected);
        EXPECT_EQ(QCoro::waitFor(prompts.choosePaths(nullptr, platform::ChooserRequest{})),
                  test.expectedPaths);
    }
}

TEST(Prompts, EscapeFallsOnTheLastButtonUnlessAValidOneIsNamed) {
    const struct {
        QStringList buttons;
        int escape;
        int expected;
    } cases[] = {
        {{}, -1, 0},
        {{QStringLiteral("Delete"), QStringLiteral("Cancel")}, -1, 1},
        {{QStringLiteral("Cancel"), QStringLiteral("Delete")}, 0, 0},
        {{QStringLiteral("A"), QStringLiteral("B")}, 5, 1},
    };
    for (const auto& test : cases) {
        platform::Alert alert;
        alert.buttons = test.buttons;
        alert.escapeButton = test.escape;
        // With two buttons, -1 and 5 are both out of range and give the last index, 1, while a
        // valid 0 is kept. With no buttons the result is 0, not -1, so it is not proof that a
        // button exists.
        EXPECT_EQ(alert.escapeIndex(), test.expected) << test.buttons.join(',').toStdString();
    }
}

TEST(Prompts, OnlyWebLinksGoToTheBrowser) {
    const struct {
        const char* link;
        bool opened;
    } cases[] = {
        {"https://example.org/", true}, {"HTTP://example.org/", true},         {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"mailto:someone@example.org", false},
    };
    for (const auto& test : cases) {
        ScriptedPrompts prompts;
        EXPECT_EQ(platform::openWebLink(prompts, QUrl(QString::fromLatin1(test.link))), test.opened)
            << test.link;
        // Checked apart from the return value, to catch a link that is reported as refused but was
        // still handed over.
        EXPECT_EQ(prompts.opened.size(), test.opened ? 1U : 0U) << test.link;
    }
}

} // namespace
