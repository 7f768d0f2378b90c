/*
 * Ties controls to stored settings in both directions. Each control binder first shows the stored
 * value through follow(), which shows it again on every change of its key, and then connects the
 * control's own signal to setValue() on the same key. Showing runs under a QSignalBlocker, so a
 * value that came from the store is not written back as if the user had chosen it. The two text
 * scale binders only read.
 */
#include "ui/Kit/SettingsBinders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

#include "Drivers/UserDefaults.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineMenuPicker.h"
#include "ui/Kit/TessarineTextScale.h"

namespace {

// Calls show() now and whenever key changes, for as long as widget lives.
template <typename Show>
void follow(QObject* widget, const std::shared_ptr<UserDefaults>& defaults, const QString& key, Show show) {
    show();
    QObject::connect(defaults.get(), &UserDefaults::changed, widget, [key, show](const QString& changed) {
        if (changed == key) {
            show();
        }
    });
}

} // namespace

void bindCheckBox(QCheckBox* box, std::shared_ptr<UserDefaults> defaults, const QString& key,
                  bool defaultValue) {
    // The lambda holds the shared pointer, so the store lives at least as long as the box's
    // connections.
    follow(box, defaults, key, [box, defaults, key, defaultValue] {
        const QVariant stored = defaults->value(key);
        const QSignalBlocker quiet(box);
        // Only an absent key gives defaultValue: a stored false is valid and stays false.
        box->setChecked(stored.isValid() ? stored.toBool() : defaultValue);
    });
    QObject::connect(box, &QCheckBox::toggled, box,
                     [defaults, key](bool checked) { defaults->setValue(key, checked); });
}

void bindMenuPicker(TessarineMenuPicker* picker, std::shared_ptr<UserDefaults> defaults, const QString& key,
                    StoredValueReader read) {
    follow(picker, defaults, key, [picker, defaults, read] {
        const QSignalBlocker quiet(picker);
        picker->setSelection(read(*defaults));
    });
    QObject::connect(picker, &TessarineMenuPicker::activated, picker,
                     [defaults, key](const QVariant& value) { defaults->setValue(key, value); });
}

void bindComboBox(QComboBox* box, std::shared_ptr<UserDefaults> defaults, const QString& key,
                  StoredValueReader read) {
    follow(box, defaults, key, [box, defaults, read] {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(box->findData(read(*defaults)));
    });
    QObject::connect(box, &QComboBox::activated, box, [box, defaults, key](int index) {
        if (index >= 0) {
            defaults->setValue(key, box->itemData(index));
        }
    });
}

void bindSlider(QSlider* slider, std::shared_ptr<UserDefaults> defaults, const QString& key,
                int defaultValue) {
    follow(slider, defaults, key, [slider, defaults, key, defaultValue] {
        const QVariant stored = defaults->value(key);
        bool ok = false;
        // ok is false for an absent or non-numeric value, while a stored 0 counts as a number and
        // is kept.
        const int value = stored.toInt(&ok);
        const QSignalBlocker quiet(slider);
        // QSlider clamps to its range, so set the range before binding. A stored 150 on a slider
        // of 0 to 100 shows 100, and as signals are blocked the store keeps 150.
        slider->setValue(ok ? value : defaultValue);
    });
    QObject::connect(slider, &QSlider::valueChanged, slider,
                     [defaults, key](int value) { defaults->setValue(key, value); });
}

void bindTextScale(QWidget* root, std::shared_ptr<UserDefaults> defaults) {
    follow(root, defaults, QString::fromLatin1(UserDefaults::uiTextScaleKey),
           [root, defaults] { setTextScale(root, TessarineTextScale::clamped(defaults->uiTextScale())); });
}

void bindApplicationTextScale(std::shared_ptr<UserDefaults> defaults) {
    // The store is sender and context at once, so the lambda takes a raw pointer: a shared one
    // inside the store's own connection would keep the store alive for good.
    follow(defaults.get(), defaults, QString::fromLatin1(UserDefaults::uiTextScaleKey),
           [defaults = defaults.get()] {
               setApplicationTextScale(TessarineTextScale::clamped(defaults->uiTextScale()));
           });
}
