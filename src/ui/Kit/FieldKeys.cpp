/*
 * Catches Return and Escape before a line edit handles them, using event filters that are children
 * of the field and so are deleted with it. One press can arrive twice: first as a
 * ShortcutOverride, which asks whether the key should be kept from shortcuts, then as a KeyPress.
 * Both filters accept the first to claim the key, and run their action only on the second.
 */
#include "ui/Kit/FieldKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class ReturnInField final : public QObject {
  public:
    ReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action)
        : QObject(field), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    action_(key->modifiers());
                }
                // Only the press is consumed; the accepted override still goes on to the field.
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(Qt::KeyboardModifiers)> action_;
};

class EscapeInField final : public QObject {
  public:
    EscapeInField(QLineEdit* field, std::function<bool()> takes, std::function<void()> action)
        : QObject(field), takes_(std::move(takes)), action_(std::move(action)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // takes_ is asked last, only for Escape without modifiers, and can be asked for both
            // events of one press. It should therefore only look at state, and must still hold at
            // the KeyPress for the action to run.
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && takes_()) {
                // Accepting the override keeps a window shortcut on Escape from taking the key.
                event->accept();
                if (event->type() == QEvent::KeyPress) {
                    action_();
                }
                return event->type() == QEvent::KeyPress;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool()> takes_;
    std::function<void()> action_;
};

} // namespace

void handleEscapeInField(QLineEdit* field, std::function<bool()> takes, std::function<void()> action) {
    field->installEventFilter(new EscapeInField(field, std::move(takes), std::move(action)));
}

// The field keeps action for its whole life, so whatever it captures by reference must last as
// long.
void handleReturnInField(QLineEdit* field, std::function<void(Qt::KeyboardModifiers)> action) {
    field->installEventFilter(new ReturnInField(field, std::move(action)));
}
