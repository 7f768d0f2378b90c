/*
 * Creates the menu actions once, in the constructor, and places them in a menu bar when install()
 * is called. The two halves are tied together by title: add() records it on the action, and
 * install() finds the action again through action(), so the texts in both must match exactly. The
 * text size items work in a loop: a trigger stores a new scale in the defaults, and the defaults'
 * changed signal then refreshes which of the three items are enabled.
 */
#include "app/TessarineCommands.h"

#include "ui/Kit/WindowIdentifiers.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "Drivers/UserDefaults.h"
#include "app/TextSizeCommands.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"

TessarineCommands::TessarineCommands(Actions actions, UserDefaults& defaults, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), defaults_(defaults) {
    // Copies the function when the action is made, so a later change to actions_ would not reach
    // these items; an empty function makes the item do nothing.
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f) {
                f();
            }
        };
    };
    // Unlike `call`, this looks up openWindow at each trigger and keeps only its own copy of the
    // id.
    auto open = [this](const QString& id) {
        return [this, id] {
            if (actions_.openWindow) {
                actions_.openWindow(id);
            }
        };
    };
    // Tessarine menu.
    add(QStringLiteral("About Tessarine for Yarrow Rozo"), {}, {}, open(windowId::about));
    // Visibility is settled once, here. The action exists even when hidden, so install() can still
    // find it by title.
    add(QStringLiteral("Check for Updates…"), {}, {}, call(actions_.checkForUpdates))
        ->setVisible(actions_.updatesOffered);
    add(QStringLiteral("Updates & Privacy…"), {}, {}, call(actions_.showUpdatesPrivacy));
    add(QStringLiteral("Settings…"), {}, QKeySequence(Qt::CTRL | Qt::Key_Comma), call(actions_.showSettings));
    add(QStringLiteral("Quit Tessarine"), {}, QKeySequence(Qt::CTRL | Qt::Key_Q), call(actions_.quit));
    // File menu.
    add(QStringLiteral("Show Tessarine"), {}, QKeySequence(Qt::CTRL | Qt::Key_1), open(windowId::main));
    // The main window is opened first, then the profiles are asked for. Each function is tested
    // separately, so a missing one does not stop the other.
    add(QStringLiteral("Profiles…"), QStringLiteral("person.crop.rectangle.stack"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), [this] {
            if (actions_.openWindow) {
                actions_.openWindow(windowId::main);
            }
            if (actions_.showProfiles) {
                actions_.showProfiles();
            }
        });
    add(QStringLiteral("Close Window"), {}, QKeySequence(Qt::CTRL | Qt::Key_W),
        call(actions_.closeKeyWindow));
    add(QStringLiteral("Show Received Disks…"), QStringLiteral("folder"), {},
        call(actions_.revealReceivedDisks));
    add(QStringLiteral("Show Recovery…"), QStringLiteral("tray.and.arrow.down"), {},
        call(actions_.showRecovery));
    // View menu.
    bigger_ = add(QStringLiteral("Bigger Text"), {}, QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] {
        // The stored scale is read at each trigger, so repeated presses step on from the latest
        // value, including one set elsewhere.
        storeTextScale(TextSizeCommands::forStoredScale(defaults_.uiTextScale()).bigger);
    });
    // Replaces the single shortcut given to add(). On layouts where plus is Shift and the equals
    // key, the second one works without Shift. The shortcut context set in add() stays.
    bigger_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    smaller_ = add(QStringLiteral("Smaller Text"), {}, QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] {
        storeTextScale(TextSizeCommands::forStoredScale(defaults_.uiTextScale()).smaller);
    });
    actualSize_ = add(QStringLiteral("Actual Size"), {}, QKeySequence(Qt::CTRL | Qt::Key_0),
                      [this] { storeTextScale(1.0); });
    // Help menu.
    add(QStringLiteral("Release History…"), QStringLiteral("clock.arrow.circlepath"), {},
        open(windowId::releaseHistory));
    add(QStringLiteral("Tessarine Help"), QStringLiteral("questionmark.circle"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Question), call(actions_.showHelp));
    // The item is hidden when no usable address can be made from the host; the handler builds the
    // address again when triggered.
    add(QStringLiteral("Feedback…"), QStringLiteral("bubble.left.and.bubble.right"), {}, [this] {
        const QString url = feedbackUrl(actions_.feedbackHost);
        if (!url.isEmpty() && actions_.openUrl) {
            actions_.openUrl(url);
        }
    })->setVisible(!feedbackUrl(actions_.feedbackHost).isEmpty());

    // Other keys are ignored. Listening to the defaults rather than to the actions also catches
    // scale changes made outside these menus.
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(UserDefaults::uiTextScaleKey)) {
            updateTextSize();
        }
    });
    // The signal reports only later changes, so the starting states are set here, after the three
    // actions exist.
    updateTextSize();
}

// Makes an action owned by this object and appends it to the list that action() searches. An empty
// symbol or shortcut leaves the action without one.
QAction* TessarineCommands::add(const QString& title, const QString& symbol, const QKeySequence& shortcut,
                                std::function<void()> run) {
    // A menu reads "&" as the mark of a mnemonic: "&&" shows the character itself.
    auto* action = new QAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")), this);
    // Keeps the title as written, because the visible text may differ: "Updates & Privacy…" is
    // shown from "Updates && Privacy…", which a search by title would not match.
    action->setProperty("commandTitle", title);
    if (!symbol.isEmpty()) {
        action->setIcon(TessarineSymbols::icon(symbol, QPalette::WindowText));
    }
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // The menus live in the main window; their shortcuts work in every window of the application.
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(action, &QAction::triggered, this, std::move(run));
    actionsInOrder_.append(action);
    return action;
}

// Compares whole titles, case included, in the order of creation. The first match wins, so two
// actions with one title would hide the second; an unknown title gives null.
QAction* TessarineCommands::action(const QString& title) const {
    for (QAction* action : actionsInOrder_) {
        if (action->property("commandTitle").toString() == title) {
            return action;
        }
    }
    return nullptr;
}

// An empty entry in a list stands for a separator. Any other entry must be a title given to add(),
// since action() returns null otherwise. The menus belong to the menu bar, while the actions stay
// owned by this object.
void TessarineCommands::install(QMenuBar& menuBar) {
    auto menu = [&](const QString& title, const QStringList& items) {
        QMenu* m = menuBar.addMenu(title);
        for (const QString& item : items) {
            if (item.isEmpty()) {
                m->addSeparator();
            } else {
                m->addAction(action(item));
            }
        }
    };
    menu(QStringLiteral("Tessarine"), {QStringLiteral("About Tessarine for Yarrow Rozo"),
                                       QStringLiteral("Check for Updates…"),
                                       QStringLiteral("Updates & Privacy…"),
                                       {},
                                       QStringLiteral("Settings…"),
                                       {},
                                       QStringLiteral("Quit Tessarine")});
    menu(QStringLiteral("File"), {QStringLiteral("Show Tessarine"),
                                  QStringLiteral("Profiles…"),
                                  {},
                                  QStringLiteral("Close Window"),
                                  {},
                                  QStringLiteral("Show Received Disks…"),
                                  QStringLiteral("Show Recovery…")});
    menu(QStringLiteral("View"),
         {QStringLiteral("Bigger Text"), QStringLiteral("Smaller Text"), QStringLiteral("Actual Size"), {}});
    menu(QStringLiteral("Help"), {QStringLiteral("Release History…"),
                                  {},
                                  QStringLiteral("Tessarine Help"),
                                  {},
                                  QStringLiteral("Feedback…")});
}

// An empty result means there is no feedback page to offer, and the constructor uses it to hide
// the item.
QString TessarineCommands::feedbackUrl(const QString& host) {
    if (host.isEmpty()) {
        return {};
    }
    const QUrl url(QStringLiteral("https://") + host + QStringLiteral("/feedback/?product=tessarine"),
                   QUrl::StrictMode);
    // A URL can parse without a host, for example when the text starts with a slash, so both
    // conditions are tested.
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    return url.toString();
}

// Needs all three text size actions to exist. The limits come from TextSizeCommands, the same
// source the triggers take their next scale from.
void TessarineCommands::updateTextSize() {
    const TextSizeCommands commands = TextSizeCommands::forStoredScale(defaults_.uiTextScale());
    bigger_->setEnabled(commands.biggerEnabled);
    smaller_->setEnabled(commands.smallerEnabled);
    actualSize_->setEnabled(commands.actualSizeEnabled);
}

// Leaves the actions alone; their enabled states follow when the defaults report the change.
void TessarineCommands::storeTextScale(double scale) {
    defaults_.setUITextScale(scale);
}
