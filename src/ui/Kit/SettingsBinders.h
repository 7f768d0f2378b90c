#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QSlider;
class QWidget;
class TessarineMenuPicker;
class UserDefaults;

// Binders tie a control to one user-defaults key: the control shows the stored value, writes the user's
// change back, and follows a change of the key made anywhere else (without writing it back). The binding
// ends with the control.

// How a binder reads the key: the value the control should show.
using StoredValueReader = std::function<QVariant(const UserDefaults&)>;

void bindCheckBox(QCheckBox* box, std::shared_ptr<UserDefaults> defaults, const QString& key,
                  bool defaultValue);
// The picker shows read(defaults); a choice stores the option's value.
void bindMenuPicker(TessarineMenuPicker* picker, std::shared_ptr<UserDefaults> defaults, const QString& key,
                    StoredValueReader read);
// The combo box selects the item whose data is read(defaults) (none when no item has it); a choice
// stores the item's data.
void bindComboBox(QComboBox* box, std::shared_ptr<UserDefaults> defaults, const QString& key,
                  StoredValueReader read);
// The slider shows the stored whole number (defaultValue when absent); moving it stores its value.
void bindSlider(QSlider* slider, std::shared_ptr<UserDefaults> defaults, const QString& key,
                int defaultValue);

// A window root: sets root's text scale to the clamped stored "uiTextScale" and follows its changes.
void bindTextScale(QWidget* root, std::shared_ptr<UserDefaults> defaults);
// The application: every window follows the clamped stored "uiTextScale" (see setApplicationTextScale).
void bindApplicationTextScale(std::shared_ptr<UserDefaults> defaults);
