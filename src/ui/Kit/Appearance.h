#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QWidget;
class UserDefaults;

// The "appearance" setting: "system" follows the desktop's colour scheme, "dark" is dark, and any other
// value (also an unknown one) is light.
enum class Appearance { system, light, dark };

Appearance appearanceFromSetting(const QString& value);
QString settingFromAppearance(Appearance appearance);

QPalette lightPalette();
QPalette darkPalette();
// True when a palette's window colour is dark (the desktop's scheme when it is the desktop's palette).
bool isDarkPalette(const QPalette& palette);
// The palette to use for an appearance; `desktopIsDark` decides "system".
QPalette paletteFor(Appearance appearance, bool desktopIsDark);

// Runs `apply` after every change of the application's palette (light and dark) while `context`
// lives. Widgets that draw with colours of their own (style sheets, icons, text tints) use it: an
// application palette change reaches only widgets whose palette is not set explicitly.
void followAppearance(QObject* context, std::function<void()> apply);
// Sets the widget's style sheet from `sheet` now and again after every appearance change: the colours
// of a style sheet are fixed when it is set, and the widgets it styles keep their old palette until
// it is set again.
void setStyleSheetFollowingAppearance(QWidget* widget, std::function<QString()> sheet);

// Gives the application the application's style (TessarineStyle) and the palette of the stored "appearance",
// and follows the setting as it changes. The desktop's scheme is read once, when the controller is made
// (Qt 6.4 has no colour-scheme interface; an explicitly set application palette hides later desktop changes).
class AppearanceController : public QObject {
    Q_OBJECT
  public:
    AppearanceController(QApplication& application, std::shared_ptr<UserDefaults> defaults,
                         QObject* parent = nullptr);

    Appearance appearance() const { return appearance_; }

  signals:
    void appearanceChanged(Appearance appearance);

  private:
    void apply();

    QApplication& application_;
    std::shared_ptr<UserDefaults> defaults_;
    bool desktopIsDark_ = false;
    Appearance appearance_ = Appearance::system;
};
