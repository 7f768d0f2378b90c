#pragma once

#include <memory>

#include "ui/Settings/SettingsPane.h"

class TessarineMenuPicker;
class UserDefaults;

// The General tab: appearance and text size.
class GeneralSettingsPane : public SettingsPane {
    Q_OBJECT
  public:
    explicit GeneralSettingsPane(std::shared_ptr<UserDefaults> defaults, QWidget* parent = nullptr);

    TessarineMenuPicker* appearancePicker() const { return appearance_; }
    TessarineMenuPicker* textSizePicker() const { return textSize_; }

  private:
    TessarineMenuPicker* appearance_;
    TessarineMenuPicker* textSize_;
};

// A labelled picker row of a settings card: the label with its symbol, then the picker.
QWidget* makeSettingsPickerRow(const QString& label, const QString& symbol, TessarineMenuPicker* picker,
                               QWidget* parent = nullptr);
