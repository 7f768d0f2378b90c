/*
 * Carries the stored appearance setting through to the application's palette and then to code that
 * draws with its own colours. The controller turns the setting into an Appearance, picks a palette
 * and sets it on the application; the palette-change event that follows reaches one shared event
 * filter, which runs the registered callbacks. That list of callbacks is shared by the whole
 * process, and an entry leaves it when its context object is destroyed.
 */
#include "ui/Kit/Appearance.h"

#include <QWidget>

#include <QApplication>
#include <QPointer>
#include <vector>

#include "Drivers/UserDefaults.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineStyle.h"

Appearance appearanceFromSetting(const QString& value) {
    // The match is exact and case-sensitive, so "Dark" falls through to light.
    if (value == QLatin1String("system")) {
        return Appearance::system;
    }
    if (value == QLatin1String("dark")) {
        return Appearance::dark;
    }
    return Appearance::light;
}

QString settingFromAppearance(Appearance appearance) {
    switch (appearance) {
    case Appearance::system:
        return QStringLiteral("system");
    case Appearance::light:
        return QStringLiteral("light");
    case Appearance::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("system");
}

namespace {

QPalette makePalette(QColor window, QColor base, QColor alternateBase, QColor text, QColor secondary,
                     QColor button, QColor disabledText) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, alternateBase);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::BrightText, TessarinePalette::red());
    palette.setColor(QPalette::Highlight, TessarinePalette::blue());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Links are text: the kit's blue, moved just far enough to read at 4.5:1 on every background a
    // link stands on (pages of the help, the About window, fields).
    palette.setColor(QPalette::Link,
                     TessarinePalette::readableOn(TessarinePalette::blue(), {window, base, alternateBase}));
    palette.setColor(QPalette::LinkVisited, TessarinePalette::readableOn(TessarinePalette::blue().darker(120),
                                                                         {window, base, alternateBase}));
    palette.setColor(QPalette::Light, button.lighter(120));
    palette.setColor(QPalette::Midlight, button.lighter(110));
    palette.setColor(QPalette::Mid, button.darker(130));
    palette.setColor(QPalette::Dark, button.darker(160));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Must come after the colours above: setting a role without a group writes it for every group,
    // which would overwrite these disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, secondary);
    return palette;
}

} // namespace

QPalette lightPalette() {
    // Secondary text is black at 0.62 (not the platform's 0.5): at 0.5 it reads below 4.5:1 on the
    // window colour.
    return makePalette(QColor(236, 236, 236), Qt::white, QColor(244, 245, 245), QColor(29, 29, 31),
                       QColor(0, 0, 0, 158), QColor(250, 250, 250), QColor(0, 0, 0, 64));
}

QPalette darkPalette() {
    // Secondary text is white at 140 of 255, about 0.55, and disabled text at 64 of 255, about
    // 0.25.
    return makePalette(QColor(40, 40, 42), QColor(30, 30, 30), QColor(46, 46, 48), QColor(235, 235, 240),
                       QColor(255, 255, 255, 140), QColor(70, 70, 72), QColor(255, 255, 255, 64));
}

bool isDarkPalette(const QPalette& palette) {
    // Lightness runs from 0 to 255. The dark palette's window (40, 40, 42) gives 41 and the light
    // one's 236, so both fall clearly on their own side.
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette paletteFor(Appearance appearance, bool desktopIsDark) {
    switch (appearance) {
    case Appearance::dark:
        return darkPalette();
    case Appearance::light:
        return lightPalette();
    case Appearance::system:
        return desktopIsDark ? darkPalette() : lightPalette();
    }
    return lightPalette();
}

namespace {

// One filter on the application object for every follower: it looks at the application's own
// palette-change event only.
class AppearanceFollowers final : public QObject {
  public:
    static AppearanceFollowers& shared() {
        // Created on first use and never deleted, so it is still there while other static objects
        // are torn down.
        static auto* followers = new AppearanceFollowers();
        return *followers;
    }

    void add(QObject* context, std::function<void()> apply) {
        // A follower added before the application exists is kept, and the filter is installed by
        // the first add() after that. The pointer clears itself when the application is destroyed,
        // so a later application object gets the filter too.
        if (!installedOn_ && QCoreApplication::instance()) {
            installedOn_ = QCoreApplication::instance();
            installedOn_->installEventFilter(this);
        }
        // Adding the same context twice keeps both callbacks; they run in the order they were
        // added.
        followers_.push_back({context, std::move(apply)});
        connect(context, &QObject::destroyed, this, [this](QObject* gone) {
            // Compares the plain address, because the guarded pointer is already null when
            // destroyed() is emitted. All entries of that object go at once.
            std::erase_if(followers_, [gone](const Follower& follower) { return follower.key == gone; });
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == installedOn_ && event->type() == QEvent::ApplicationPaletteChange) {
            // A follower may add followers (a rebuilt view): only those known now run.
            const std::vector<Follower> now = followers_;
            for (const Follower& follower : now) {
                // An earlier callback in this round may have destroyed this context; the copy's
                // guarded pointer is then null and the callback is skipped.
                if (follower.context) {
                    follower.apply();
                }
            }
        }
        // False lets the application handle the event as usual.
        return false;
    }

  private:
    struct Follower {
        Follower(QObject* object, std::function<void()> run)
            : key(object), context(object), apply(std::move(run)) {}
        // Used only for comparison, never dereferenced.
        const QObject* key;
        QPointer<QObject> context;
        std::function<void()> apply;
    };
    QPointer<QObject> installedOn_;
    std::vector<Follower> followers_;
};

} // namespace

void followAppearance(QObject* context, std::function<void()> apply) {
    AppearanceFollowers::shared().add(context, std::move(apply));
}

void setStyleSheetFollowingAppearance(QWidget* widget, std::function<QString()> sheet) {
    // Holds a bare widget pointer, which is sound because the widget is also the context that ends
    // the following.
    auto apply = [widget, sheet = std::move(sheet)] {
        const QString text = sheet();
        // Setting a style sheet restyles the widget and its children, so an unchanged text is not
        // set again.
        if (widget->styleSheet() != text) {
            widget->setStyleSheet(text);
        }
    };
    // Has to run before the next line moves the callable away.
    apply();
    followAppearance(widget, std::move(apply));
}

// The desktop's scheme is taken in the initialiser list, before apply() sets a palette; afterwards
// QApplication::palette() would report the application's own colours. The application is held by
// reference and must outlive the controller, and the defaults must not be null.
AppearanceController::AppearanceController(QApplication& application, std::shared_ptr<UserDefaults> defaults,
                                           QObject* parent)
    : QObject(parent), application_(application), defaults_(std::move(defaults)),
      desktopIsDark_(isDarkPalette(QApplication::palette())) {
    application_.setStyle(new TessarineStyle());
    connect(defaults_.get(), &UserDefaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String(UserDefaults::appearanceKey)) {
            apply();
        }
    });
    apply();
}

void AppearanceController::apply() {
    // Stored before the palette is set, so that a follower asking for appearance() during the
    // change gets the new value. The signal is sent on each call, even when the appearance stays
    // the same.
    appearance_ = appearanceFromSetting(defaults_->appearance());
    application_.setPalette(paletteFor(appearance_, desktopIsDark_));
    emit appearanceChanged(appearance_);
}
